#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {

TEST(CommandLine, SwitchesGivenOneByOneAreNeverSearchedForInTheName)
{
    const std::string name = "TCPIP0::my-router::5025::SOCKET";
    const CCommandLine direct = CCommandLine::FromSwitches(&name, false, false);
    EXPECT_TRUE(direct.HasSwitch('a'));
    EXPECT_FALSE(direct.HasSwitch('r')) << "the \"-r\" in the host name is no switch";
    EXPECT_EQ(direct.DirectResourceName(), name) << "the name as given";

    const CCommandLine search = CCommandLine::FromSwitches(nullptr, true, true);
    EXPECT_FALSE(search.HasSwitch('a'));
    EXPECT_TRUE(search.HasSwitch('N'));
    EXPECT_TRUE(search.HasSwitch('r'));
    EXPECT_FALSE(search.HasSwitch('x'));
    EXPECT_EQ(search.DirectResourceName(), "");
}

} // namespace

namespace {

// The trace's file name once stood in the text that the switches are sought in: a trace
// into "/tmp/run/a.log" asked for a reset ("/r") and a resource named ".LOG" ("/a").
TEST(CommandLine, TheTraceSwitchAndItsFileAreTakenOutBeforeTheSwitchesAreSought)
{
    struct Row {
        std::vector<std::string> args;
        bool given;
        std::string path;
        std::vector<std::string> others;
    };
    const Row rows[] = {
        {{"--trace", "/tmp/run/a.log", "-n"}, true, "/tmp/run/a.log", {"-n"}},
        {{"/n", "--TRACE=-"}, true, "-", {"/n"}},
        {{"--trace", "x", "--trace", "/A.LOG"}, true, "/A.LOG", {}},
        {{"/r", "--trace"}, true, "", {"/r"}},
        {{"--trace="}, true, "", {}},
        {{"--tracer", "/a", "name"}, false, "", {"--tracer", "/a", "name"}},
    };
    for (const Row& row : rows) {
        const CTraceSwitch found = TakeTraceSwitch(row.args);
        EXPECT_EQ(found.given, row.given) << row.args.front();
        EXPECT_EQ(found.path, row.path) << row.args.front();
        EXPECT_EQ(found.others, row.others) << row.args.front();
    }
}

} // namespace
