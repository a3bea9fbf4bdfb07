#include "app/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, SwitchesAreFoundAnywhereInEitherCaseAndWithEitherPrefix)
{
    EXPECT_TRUE(CCommandLine("/r").HasSwitch('r'));
    EXPECT_TRUE(CCommandLine("-R").HasSwitch('r'));
    EXPECT_TRUE(CCommandLine("/R").HasSwitch('R'));
    EXPECT_TRUE(CCommandLine("x/Rest").HasSwitch('r')) << "only the two characters count";
    EXPECT_TRUE(CCommandLine("/a vxi0::24::instr -n").HasSwitch('n'));
    EXPECT_FALSE(CCommandLine("").HasSwitch('r'));
    EXPECT_FALSE(CCommandLine("r /x").HasSwitch('r'));
    EXPECT_FALSE(CCommandLine("/ r").HasSwitch('r'));
}

TEST(CommandLine, KeepsALowerCasedCopy)
{
    EXPECT_EQ(CCommandLine("/A VXI0::24::INSTR /N").Lower(), "/a vxi0::24::instr /n");
}

TEST(CommandLine, DirectResourceNameRunsToTheNextSpaceInUpperCase)
{
    EXPECT_EQ(CCommandLine("/a vxi0::24::instr").DirectResourceName(), "VXI0::24::INSTR");
    EXPECT_EQ(CCommandLine("-A   gpib0::9::INSTR /r").DirectResourceName(), "GPIB0::9::INSTR");
    EXPECT_EQ(CCommandLine("/avxi0::1::instr").DirectResourceName(), "VXI0::1::INSTR");
    EXPECT_EQ(CCommandLine("-n /a x -a y").DirectResourceName(), "X") << "\"/a\" before \"-a\"";
    EXPECT_EQ(CCommandLine("-a y /a x").DirectResourceName(), "X");
    EXPECT_EQ(CCommandLine("/r -A").DirectResourceName(), "") << "a trailing switch names nothing";
    EXPECT_EQ(CCommandLine("/r -A   ").DirectResourceName(), "");
    EXPECT_EQ(CCommandLine("/n").DirectResourceName(), "");
}

} // namespace
