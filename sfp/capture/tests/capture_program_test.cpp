// mtq2718-capture end to end, as a script runs it: the program on our libvisa.so, the
// driver and the simulated digitizer, found through the library search path.
#include "support/child_process.h"
#include "support/known_signals.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"

namespace fs = std::filesystem;

namespace {

std::vector<double> Fields(const std::string& row)
{
    std::vector<double> v;
    const char* p = row.data();
    const char* end = p + row.size();
    while (p < end) {
        double d = 0.0;
        const auto res = std::from_chars(p, end, d);
        if (res.ec != std::errc()) break;
        v.push_back(d);
        p = res.ptr < end && *res.ptr == ',' ? res.ptr + 1 : end;
    }
    return v;
}

class CaptureProgram : public ::testing::Test {
protected:
    /// Runs the program with args; SIMVISA_CONFIG names config, an example file (quiet.yaml:
    /// the built-in digitizer without noise, so that every code can be checked). Standard
    /// input is not a terminal.
    CRun Capture(const std::string& config, std::vector<std::string> args,
                 const char* visaLibrary = nullptr,
                 const std::function<void(platform::ChildProcess&)>& whileRunning = {})
    {
        std::vector<std::string> env = EnvironmentWithout({"SIMVISA_CONFIG", "SFP_VISA_LIBRARY"});
        env.push_back("SIMVISA_CONFIG=" + (fs::path(SFP_SIMVISA_EXAMPLES) / config).string());
        if (visaLibrary != nullptr) env.push_back(std::string("SFP_VISA_LIBRARY=") + visaLibrary);
        args.insert(args.begin(), SFP_CAPTURE_PROGRAM);
        return Spawn(args, env, whileRunning);
    }

    /// Runs a program; whileRunning (if any) is called with it once it started.
    CRun Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::function<void(platform::ChildProcess&)>& whileRunning = {})
    {
        return RunProgram(args, env, m_dir, whileRunning);
    }

    CScratchFolder m_scratch{"sfp-capture"};
    fs::path m_dir = m_scratch.Path();
};

TEST_F(CaptureProgram, WritesTheInstrumentsSignalsWithTheCoercedPeriod)
{
    const CRun r = Capture(
        "quiet.yaml", {"--count", "400", "--period", "3 us", "--range1", "8 V", "--range2", "3 V"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "mtq2718-capture: note: the instrument coerced --period \"3 us\" to 5 us\n"
                     "mtq2718-capture: note: the instrument coerced --range2 \"3 V\" to 4 V\n")
        << "one note for each value the instrument did not take as given";
    const std::vector<std::string> lines = SplitLines(r.out);
    ASSERT_EQ(lines.size(), 7u + 400u);
    EXPECT_EQ(lines[0], "# resource: VXI0::24");
    EXPECT_EQ(lines[1].rfind("# time: 20", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "# sample_count: 400");
    EXPECT_EQ(lines[3], "# sample_period_s: 5e-06") << "the instrument made 5 us of 3 us";
    EXPECT_EQ(lines[4], "# ch1_range_V: 8");
    EXPECT_EQ(lines[5], "# ch2_range_V: 4") << "the smallest range that holds 3 V";
    EXPECT_EQ(lines[6], "time_s,ch1_V,ch2_V");
    for (int i = 0; i < 400; ++i) {
        const std::vector<double> f = Fields(lines[7 + static_cast<std::size_t>(i)]);
        ASSERT_EQ(f.size(), 3u) << lines[7 + static_cast<std::size_t>(i)];
        ASSERT_EQ(f[0], i * 5e-6) << "row " << i;
        ASSERT_NEAR(f[1], Sine(f[0]), 8.0 / 32767) << "row " << i << ": within one code";
        ASSERT_NEAR(f[2], Square(f[0]), 4.0 / 32767) << "row " << i;
    }
}

TEST_F(CaptureProgram, SeveralReadingsFollowOneAnotherIntoAFile)
{
    const fs::path file = m_dir / "three.csv";
    const CRun r = Capture(
        "quiet.yaml", {"--readings", "3", "--count", "10", "--channels", "2", "-o", file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "the CSV went to the file";
    EXPECT_EQ(r.err, "") << "no progress line where standard error is not a terminal";
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(file));
    ASSERT_EQ(lines.size(), 3u * 17u + 2u);
    EXPECT_EQ(lines[0], "# reading: 1 of 3");
    EXPECT_EQ(lines[1], "# resource: VXI0::24");
    EXPECT_EQ(lines[5], "# ch2_range_V: 8");
    EXPECT_EQ(lines[6], "time_s,ch2_V");
    EXPECT_EQ(lines[17], "");
    EXPECT_EQ(lines[18], "# reading: 2 of 3");
    EXPECT_EQ(lines[36], "# reading: 3 of 3");
    EXPECT_EQ(lines.back().rfind("9e-05,", 0), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 3)
        << "stdout, stderr and the CSV: no temporary file left";
}

// Seconds since midnight of a "# time: 2025-03-14T09:26:53.589+01:00" line.
double TimeOfDay(const std::string& line)
{
    const std::size_t t = line.find('T');
    double h = 0, m = 0, s = 0;
    std::from_chars(line.data() + t + 1, line.data() + t + 3, h);
    std::from_chars(line.data() + t + 4, line.data() + t + 6, m);
    std::from_chars(line.data() + t + 7, line.data() + t + 13, s);
    return h * 3600 + m * 60 + s;
}

TEST_F(CaptureProgram, AnIntervalRunsFromTheStartOfOneReadingToTheNext)
{
    const CRun r =
        Capture("quiet.yaml", {"--readings", "2", "--interval", "150 ms", "--count", "5"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> times;
    for (const std::string& line : SplitLines(r.out)) {
        if (line.rfind("# time: ", 0) == 0) times.push_back(TimeOfDay(line));
    }
    ASSERT_EQ(times.size(), 2u);
    double apart = times[1] - times[0];
    if (apart < 0) apart += 86400; // across midnight
    // Each time stamp is taken when its reading is in, and the first reading's duration may
    // differ from the second's by tens of milliseconds on a loaded machine; a run that does
    // not wait at all has them a few milliseconds apart.
    EXPECT_GE(apart, 0.1);
}

TEST_F(CaptureProgram, AnInterruptedRunLeavesNoFile)
{
    const fs::path file = m_dir / "stopped.csv";
    // Once the output's temporary file exists, the operator presses Ctrl-C: before the
    // first reading or between two, the run ends before the next one.
    const auto interrupt = [this](platform::ChildProcess& child) {
        for (int i = 0; i < 500; ++i) {
            for (const auto& e : fs::directory_iterator(m_dir)) {
                const std::string name = e.path().filename().string();
                if (name.rfind(".stopped.csv.", 0) == 0) {
                    child.Interrupt();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no temporary file appeared";
        child.Interrupt();
    };
    const CRun r =
        Capture("quiet.yaml",
                {"--readings", "100", "--interval", "1 s", "--count", "5", "-o", file.string()},
                nullptr, interrupt);
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.err, "mtq2718-capture: interrupted\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2)
        << "stdout and stderr only: neither the file nor its temporary one";
}

TEST_F(CaptureProgram, ANamedResourceNeedsNoChoice)
{
    const CRun choose = Capture("two_vxi.yaml", {"--count", "5"});
    EXPECT_EQ(choose.status, 3);
    EXPECT_EQ(choose.out, "");
    EXPECT_NE(choose.err.find("name one with -a:\n  GPIB-VXI0::24::INSTR\n  VXI0::24::INSTR\n"),
              std::string::npos)
        << choose.err;

    const CRun named =
        Capture("two_vxi.yaml", {"-a", "GPIB-VXI0::24::INSTR", "--count", "5", "--channels", "1"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(SplitLines(named.out).at(0), "# resource: GPIB-VXI0::24");
    EXPECT_EQ(SplitLines(named.out).size(), 6u + 5u);
}

// The same quiet digitizer served by mtq2718-sim and reached over VXI-11 (its core port
// given, so that no portmapper is needed) and HiSLIP gives the in-process reading, byte for
// byte: the driver works unchanged over the LAN protocols.
TEST_F(CaptureProgram, AReadingOverTheLanIsTheInProcessOne)
{
    const std::string digitizer = (m_dir / "quiet-digitizer.yaml").string();
    std::ofstream(digitizer) << "{instant: true, channel2: {noise: 0}}\n";
    platform::ChildProcess server;
    ASSERT_TRUE(server.Start({SFP_SIM_PROGRAM, "--port", "0", "--vxi11-port", "0", "--hislip", "0",
                              "--config", digitizer},
                             std::nullopt, platform::ChildProcess::Stream::Pipe(),
                             platform::ChildProcess::Stream::Null()))
        << server.Error();
    // "listening on ...", "vxi11 on 127.0.0.1:P (abort channel A), portmapper: ...",
    // "hislip listening on 127.0.0.1:H".
    std::string said;
    char chunk[256];
    while (std::count(said.begin(), said.end(), '\n') < 3) {
        const long n = server.ReadOut(chunk, sizeof chunk, 10000);
        ASSERT_GT(n, 0) << said;
        said.append(chunk, static_cast<size_t>(n));
    }
    const std::vector<std::string> lines = SplitLines(said);
    const std::string vxi11 = lines.at(1).substr(lines.at(1).find(':') + 1);
    const std::string hislip = lines.at(2).substr(lines.at(2).rfind(':') + 1);
    const std::vector<std::string> args = {"--count", "2000", "--channels", "1,2"};
    const CRun local = Capture("quiet.yaml", args);
    ASSERT_EQ(local.status, 0) << local.err;
    const auto body = [](const std::string& out) { return out.substr(out.find("# sample_count")); };
    for (const std::string& name :
         {"TCPIP::127.0.0.1," + vxi11.substr(0, vxi11.find(' ')) + "::INSTR",
          "TCPIP::127.0.0.1::hislip0," + hislip + "::INSTR"}) {
        std::vector<std::string> named = {"-a", name};
        named.insert(named.end(), args.begin(), args.end());
        const CRun lan = Capture("quiet.yaml", named);
        ASSERT_EQ(lan.status, 0) << name << ": " << lan.err;
        EXPECT_EQ(body(lan.out), body(local.out)) << name;
    }
}

TEST_F(CaptureProgram, NoInstrumentIsStatusThreeUnlessTheEmulatedOneIsAllowed)
{
    const CRun rm = Capture("rm_fails.yaml", {});
    EXPECT_EQ(rm.status, 3);
    EXPECT_EQ(rm.out, "");
    EXPECT_EQ(rm.err,
              "mtq2718-capture: viOpenDefaultRM failed: status 0xBFFF0000 (VI_ERROR_SYSTEM_ERROR: "
              "Unknown system error (miscellaneous error).)\n"
              "mtq2718-capture: Open of default RM failed, creating non live panel.\n"
              "mtq2718-capture: no instrument was reached (--allow-emulated takes the emulated "
              "instrument's readings)\n");

    // The emulated instrument keeps its fixed settings whatever it is asked for.
    const CRun novisa =
        Capture("quiet.yaml", {"--allow-emulated", "--count", "20"}, "/nonexistent/libvisa.so");
    ASSERT_EQ(novisa.status, 0) << novisa.err;
    // The loader's own reason: dlerror's text, or Windows' error number.
#if defined(_WIN32)
    const std::string reason = "error 126";
#else
    const std::string reason =
        "/nonexistent/libvisa.so: cannot open shared object file: No such file or directory";
#endif
    EXPECT_EQ(novisa.err,
              "mtq2718-capture: VISA library not loaded: /nonexistent/libvisa.so: not found (" +
                  reason +
                  ")\n"
                  "mtq2718-capture: Could not find VISA.DLL.  Creating non live panel.\n"
                  "mtq2718-capture: note: the readings are the emulated instrument's; it ignores "
                  "settings (--count not applied)\n");
    const std::vector<std::string> lines = SplitLines(novisa.out);
    ASSERT_EQ(lines.size(), 7u + 1000u);
    EXPECT_EQ(lines[0], "# resource: Emulated");
    EXPECT_EQ(lines[2], "# sample_count: 1000");
    EXPECT_EQ(lines[3], "# sample_period_s: 0.01");
    EXPECT_EQ(lines[4], "# ch1_range_V: 256");
}

TEST_F(CaptureProgram, AnInstrumentFailureIsStatusFourWithThePanelsTextAndNoFile)
{
    const fs::path file = m_dir / "never.csv";
    const CRun r = Capture("quiet.yaml", {"--range1", "1000 V", "-o", file.string()});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err, "mtq2718-capture: --range1 \"1000 V\": Instrument reports error: -222,\"Data "
                     "out of range\"\n")
        << "the option that caused it is named";
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2)
        << "stdout and stderr: no temporary file left";
}

TEST_F(CaptureProgram, BadArgumentsAreStatusTwoWithTheUsage)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--count", "many"},
                                                 {"--channels", "3"},
                                                 {"/a", "VXI0::24::INSTR"}}) {
        const CRun r = Capture("quiet.yaml", args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("mtq2718-capture: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\n\nUsage: mtq2718-capture [-a RESOURCE]"), std::string::npos)
            << r.err;
    }
    for (const char* asked : {"--help", "-h"}) {
        const CRun help = Capture("quiet.yaml", {asked});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("Usage: mtq2718-capture [-a RESOURCE]", 0), 0u) << asked;
    }
    const CRun version = Capture("quiet.yaml", {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "mtq2718-capture " SFP_VERSION "\n");
}

TEST_F(CaptureProgram, AnOutputThatCannotBeWrittenIsStatusOneBeforeTheInstrumentIsTouched)
{
    const CRun r = Capture("rm_fails.yaml", {"-o", (m_dir / "missing" / "x.csv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mtq2718-capture: could not write " + (m_dir / "missing" / "x.csv").string() +
                         ": No such file or directory\n");
}

#if !defined(_WIN32)
// Links, /proc/self/fd and shared libraries are POSIX matters (replacing_file.cpp).
// "-o" used to replace a link with a file of its own, and "-o /dev/stdout" the system's
// /dev/stdout.
TEST_F(CaptureProgram, AnOutputLinkIsWrittenThroughAndStaysALink)
{
    fs::create_symlink("target.csv", m_dir / "link.csv");
    const CRun r = Capture("quiet.yaml", {"--count", "10", "-o", (m_dir / "link.csv").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.csv"));
    EXPECT_EQ(SplitLines(ReadWholeFile(m_dir / "target.csv")).size(), 7u + 10u);

    // Standard output named as /dev/stdout names it: a process's open file.
    fs::create_symlink("/proc/self/fd/1", m_dir / "own-stdout");
    const CRun s = Capture("quiet.yaml", {"--count", "10", "-o", (m_dir / "own-stdout").string()});
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(SplitLines(s.out).size(), 7u + 10u);
    EXPECT_TRUE(fs::is_symlink(m_dir / "own-stdout"));
}

TEST_F(CaptureProgram, LinksNoWindowToolkit)
{
    const CRun r = Spawn({"ldd", SFP_CAPTURE_PROGRAM}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("libwx"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("libgtk"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("libX11"), std::string::npos) << r.out;
}
#endif

} // namespace
