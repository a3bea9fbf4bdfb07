// The I/O trace (SIMVISA_TRACE): one line per call, bytes as C literals cut at 256 with the
// full count, the caller's statuses untouched; a trace that cannot be written is said once.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "test_support.h"

namespace simvisa_test {
namespace {

/// @brief Points SIMVISA_TRACE at a file for the life of the object; it is read when the
/// first resource-manager session opens.
class TraceScope {
public:
    explicit TraceScope(const std::string& path)
    {
        platform::SetEnvironment("SIMVISA_TRACE", path);
    }
    ~TraceScope()
    {
        platform::RemoveEnvironment("SIMVISA_TRACE");
        Rm ends; // the next first session reads the variable again: the trace ends
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
};

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The one line of a function whose arguments contain `part`, or "".
std::string LineWith(const std::vector<std::string>& lines, const std::string& function,
                     const std::string& part = "")
{
    for (const std::string& line : lines) {
        if (line.find(" " + function + "(") != std::string::npos &&
            line.find(part) != std::string::npos)
            return line;
    }
    return "";
}

TEST(TraceTest, EveryCallLeavesOneWholeLineAndKeepsItsStatus)
{
    const std::string longAnswer(300, 'x');
    ConfigScope config(WriteYaml("trace", "resources:\n"
                                          "  - name: GPIB0::5::INSTR\n"
                                          "    dialogue:\n"
                                          "      - {ask: A, answer: one}\n"
                                          "      - {ask: \"LONG?\", answer: " +
                                              longAnswer + "}\n"));
    const std::string path = testing::TempDir() + "simvisa_trace_" +
                             std::to_string(platform::CurrentProcessId()) + ".log";
    std::remove(path.c_str());
    {
        TraceScope trace(path);
        Rm rm;
        ASSERT_EQ(rm.status, VI_SUCCESS);
        Instr instr(rm.session, "GPIB0::5::INSTR");
        ASSERT_EQ(instr.status, VI_SUCCESS);
        const ViSession s = instr.session;

        // A block with a line feed, a quote, a NUL, a backslash and high bytes; an octal
        // escape followed by a digit must stay one byte.
        const unsigned char odd[] = {'Z', '\n', '"', '\0', 0xFF, '\\', 0x80, '7'};
        ViUInt32 written = 0;
        EXPECT_EQ(Lib().Write(s, odd, sizeof odd, &written), VI_SUCCESS);
        EXPECT_EQ(written, sizeof odd);

        ASSERT_EQ(WriteText(s, "A"), VI_SUCCESS);
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(ReadOnce(s, 2, &status), "on");
        EXPECT_EQ(status, VI_SUCCESS_MAX_CNT); // a warning passes through unchanged
        EXPECT_EQ(ReadOnce(s, 10, &status), "e\n");

        ASSERT_EQ(WriteText(s, "LONG?"), VI_SUCCESS);
        EXPECT_EQ(ReadOnce(s, 1000, &status), longAnswer + "\n");
        EXPECT_EQ(status, VI_SUCCESS);

        EXPECT_EQ(Lib().Close(0x7777), VI_ERROR_INV_OBJECT);

        // Two threads at once: lines never mix.
        auto describe = [] {
            char desc[VI_FIND_BUFLEN];
            for (int i = 0; i < 200; ++i)
                Lib().StatusDesc(VI_NULL, VI_ERROR_TMO, desc);
        };
        std::thread other(describe);
        describe();
        other.join();
    }

    const std::vector<std::string> lines = Lines(path);
    const std::regex shape(R"( *\d+ us +\d+ us vi=\d+ vi\w+\(.*\) = (VI_\w+ \()?0x[0-9A-F]{8}\)?)");
    size_t descriptions = 0;
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        if (line.find(" viStatusDesc(status=VI_ERROR_TMO (0xBFFF0015), *desc=\"VI_ERROR_TMO: ") !=
            std::string::npos)
            ++descriptions;
    }
    EXPECT_EQ(descriptions, 400u);

    EXPECT_NE(LineWith(lines, "viOpenDefaultRM", "*vi="), "");
    EXPECT_NE(LineWith(lines, "viOpen", "name=\"GPIB0::5::INSTR\""), "");
    EXPECT_NE(LineWith(lines, "viWrite",
                       "buf=[8]\"Z\\n\\\"\\000\\377\\\\\\2007\", cnt=8, *retCnt=8) = "
                       "VI_SUCCESS (0x00000000)"),
              "");
    EXPECT_NE(LineWith(lines, "viRead", "cnt=2, buf=[2]\"on\") = VI_SUCCESS_MAX_CNT (0x3FFF0006)"),
              "");
    // 301 bytes read; 256 of them shown, then the mark of the cut.
    EXPECT_NE(LineWith(lines, "viRead",
                       "cnt=1000, buf=[301]\"" + std::string(256, 'x') + "\"...) = VI_SUCCESS"),
              "");
    EXPECT_NE(LineWith(lines, "viClose", ") = VI_ERROR_INV_OBJECT (0xBFFF000E)"), "");
    std::remove(path.c_str());
}

TEST(TraceTest, AnUnwritableTraceIsSaidOnceAndChangesNothing)
{
    ConfigScope config("");
    const std::string path = testing::TempDir() + "no-such-folder/trace.log";
    testing::internal::CaptureStderr();
    {
        TraceScope trace(path);
        for (int run = 0; run < 2; ++run) { // each first session reads the variable again
            Rm rm;
            ASSERT_EQ(rm.status, VI_SUCCESS);
            Instr instr(rm.session, kDigitizer);
            ASSERT_EQ(instr.status, VI_SUCCESS);
            ASSERT_EQ(WriteText(instr.session, "*IDN?"), VI_SUCCESS);
            ViStatus status = VI_ERROR_SYSTEM_ERROR;
            EXPECT_EQ(ReadOnce(instr.session, 8, &status), "MARVOLD-");
            EXPECT_EQ(status, VI_SUCCESS_MAX_CNT);
        }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string expected = "simvisa: cannot write the trace to " + path;
    EXPECT_EQ(said.rfind(expected, 0), 0u) << said;
    EXPECT_EQ(said.find(expected, 1), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

} // namespace
} // namespace simvisa_test
