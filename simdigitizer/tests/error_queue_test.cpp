// The error queue: order, the overflow rule, texts, and the preloaded fault entries.
#include "test_support.h"

namespace simdig::test {
namespace {

constexpr int kDepth = 16; // the instrument's queue depth, -350 entry included

TEST(ErrorQueueTest, OldestFirstThenNoError)
{
    Digitizer d(QuietConfig());
    d.Write("FOO\nSAMP:COUN 0\nFETC1?\nSAMP:TIM \"x\"\n", false);
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(AskText(d, "SYSTEM:ERROR:NEXT?"), "-222,\"Data out of range\"");
    EXPECT_EQ(AskText(d, "syst:err?"), "-230,\"Data corrupt or stale\"");
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "-104,\"Data type error\"");
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "0,\"No error\"");
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "0,\"No error\"");
}

TEST(ErrorQueueTest, OverflowReplacesTheNewestEntryAndLosesLaterErrors)
{
    Digitizer d(QuietConfig());
    for (int i = 0; i < kDepth - 1; ++i)
        d.Write("FOO\n", false);     // one place left
    d.Write("SAMP:COUN 0\n", false); // takes the last place
    EXPECT_EQ(AskText(d, "SYST:ERR:COUN?"), std::to_string(kDepth));
    d.Write("SAMP:TIM 99\n", false); // the queue is full: overflow
    d.Write("SAMP:TIM 99\n", false); // lost, and no second -350
    std::vector<int> expected(kDepth - 1, -113);
    expected.push_back(-350);
    EXPECT_EQ(DrainErrors(d), expected);

    // Room again: a new error is queued normally.
    for (int i = 0; i < kDepth; ++i)
        d.Write("FOO\n", false);
    d.Write("SAMP:COUN 0\n", false); // overflow
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "-113,\"Undefined header\"");
    d.Write("SAMP:COUN 0\n", false); // fits in the place just read
    std::vector<int> rest = DrainErrors(d);
    ASSERT_EQ(rest.size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(rest[kDepth - 2], -350);
    EXPECT_EQ(rest[kDepth - 1], -222);
}

TEST(ErrorQueueTest, PreloadedErrorsComeFirstAndQuotesInTextsAreDoubled)
{
    Config cfg = QuietConfig();
    cfg.faults.preloadedErrors = {{-300, "Device-specific error"}, {201, "Relay \"K3\" stuck"}};
    Digitizer d(cfg);
    d.Write("FOO\n", false);
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "-300,\"Device-specific error\"");
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "201,\"Relay \"\"K3\"\" stuck\"");
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(AskText(d, "*ESR?"), "40"); // device-dependent (8) + command error (32)
}

TEST(ErrorQueueTest, TooManyPreloadedErrorsOverflow)
{
    Config cfg = QuietConfig();
    for (int i = 0; i < kDepth + 3; ++i)
        cfg.faults.preloadedErrors.push_back({-200, "Execution error"});
    Digitizer d(cfg);
    const std::vector<int> codes = DrainErrors(d);
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(kDepth));
    EXPECT_EQ(codes.back(), -350);
}

} // namespace
} // namespace simdig::test
