// mtq2718sfp from outside, as a shell starts it: what it answers where there is no display.
#include "support/child_process.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(Program, HelpAndVersionNeedNoDisplayAndWithoutOneItSaysSoInOneLine)
{
    CScratchFolder scratch("sfp-program");
    std::vector<std::string> env = EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY"});
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), SFP_PANEL_PROGRAM);
        CRun r = RunProgram(args, env, scratch.Path());
#if defined(_WIN32)
        // A Windows program's standard output is text: each line ends in CR LF.
        for (std::string* text : {&r.out, &r.err})
            text->erase(std::remove(text->begin(), text->end(), '\r'), text->end());
#endif
        return r;
    };

    const CRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: mtq2718sfp [/a RESOURCE] [/n] [/r]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("SFP_VISA_LIBRARY"), std::string::npos);
    EXPECT_EQ(help.err, "");

    const CRun version = run({"/r", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "mtq2718sfp " SFP_VERSION "\n");
    EXPECT_EQ(version.err, "");

    const CRun noTraceFile = run({"/n", "--trace"});
    EXPECT_EQ(noTraceFile.status, 2) << "a trace asked for, but where to: not silently none";
    EXPECT_EQ(noTraceFile.err, "mtq2718sfp: --trace needs a file name (- for standard error)\n");

#if !defined(_WIN32)
    // Not the toolkit's own complaint and its status 255. (A Windows program always has its
    // desktop.)
    const CRun noDisplay = run({"-n"});
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_EQ(noDisplay.out, "");
    EXPECT_EQ(noDisplay.err, "mtq2718sfp: no display to show the panel on (DISPLAY is not set); "
                             "mtq2718-capture takes readings without one\n");

    env.push_back("DISPLAY=:7777");
    const CRun unreachable = run({"--helpful"});
    EXPECT_EQ(unreachable.status, 1) << "only an argument that is exactly --help is answered";
    EXPECT_EQ(unreachable.err, "mtq2718sfp: cannot open the display :7777\n");
#endif
}

} // namespace
