// What one message may cost: the response message is bounded, an acquisition costs what is
// fetched of it, and a device clear or a stop never waits for the rest of a long message.
// Also the connections of one instrument: each its own exchange, the state shared.
#include "test_support.h"

#include <atomic>
#include <future>
#include <thread>

namespace simdig::test {
namespace {

constexpr std::size_t kResponseBound = 2 * 1024 * 1024;

// Regression: 1,500 fetches of the longest acquisition in one message built a 786 MB answer.
TEST(ResponseBoundTest, AMessageAskingForMoreThanTheOutputQueueGetsDeadlocked)
{
    Digitizer d(QuietConfig());
    const Clock::time_point start = Clock::now();
    d.Write("SAMP:COUN MAX;TIM MIN;:INIT;:FETC?" + Repeat(";FETC?", 1500) + "\n", false);
    const auto r = d.Read(Clock::now());
    EXPECT_LT(Clock::now() - start, 5s);
    ASSERT_TRUE(r);
    ASSERT_LE(r->size(), kResponseBound);
    // Whole blocks only, as many as fit, then the terminator: no block cut short.
    ASSERT_EQ(r->size(), 3 * kLargestBlock + 2 + 1);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = i * (kLargestBlock + 1);
        EXPECT_EQ(r->substr(at, 8), "#6524288") << "block " << i;
        EXPECT_EQ((*r)[at + kLargestBlock], i < 2 ? ';' : '\n') << "after block " << i;
    }
    // One error for the message, and the instrument goes on answering.
    EXPECT_EQ(DrainErrors(d), std::vector<int>{-430});
    EXPECT_EQ(AskText(d, "*IDN?"), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00");
}

TEST(ResponseBoundTest, AfterTheBoundNoAnswerIsAddedButTheRestOfTheMessageRuns)
{
    Digitizer d(QuietConfig());
    d.Write("SAMP:COUN MAX;:INIT\n", false);
    // The fourth block does not fit, and the short *IDN? after it is not added either: an
    // answer must never be taken for the one before it. The count still changes.
    const auto r = Ask(d, "FETC1?;FETC2?;FETC1?;FETC2?;*IDN?;:SAMP:COUN 10");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 3 * (kLargestBlock + 1));
    EXPECT_EQ(r->find("MARVOLD"), std::string::npos);
    EXPECT_EQ(AskText(d, "SYST:ERR?"), "-430,\"Query DEADLOCKED\"");
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "10,0");
    // A message that fits is answered whole, and the bound counts per message.
    d.Write("INIT\n", false);
    const std::string small = AskText(d, "FETC1?;*IDN?");
    EXPECT_EQ(small.substr(0, 4), "#220");
    EXPECT_EQ(small.substr(24), ";MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00");
    EXPECT_EQ(AskText(d, "SYST:ERR:COUN?"), "0");
}

// Regression: every INIT computed 2 x 262,144 samples, so this message held the
// instrument for about a minute.
TEST(WorkPerMessageTest, StartingAcquisitionsCostsNothingUntilTheyAreFetched)
{
    Digitizer d(QuietConfig());
    const std::string message = "SAMP:COUN MAX;TIM MIN" + Repeat(";:INIT;ABOR", 5950) + "\n";
    ASSERT_LT(message.size(), 64u * 1024);
    const Clock::time_point start = Clock::now();
    d.Write(message, false);
    EXPECT_EQ(AskText(d, "*OPC?"), "1");
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(DrainErrors(d), std::vector<int>{});
}

TEST(WorkPerMessageTest, ADeviceClearFromAnotherThreadDoesNotWaitForLongMessages)
{
    Digitizer d(QuietConfig());
    const std::string message = "SAMP:COUN MAX;TIM MIN" + Repeat(";:INIT;ABOR", 5950) + "\n";
    std::atomic<int> written{0};
    std::atomic<bool> enough{false};
    std::thread writer([&] {
        while (!enough && written < 1000) {
            d.Write(message, false);
            ++written;
        }
    });
    while (written == 0) // one whole message has gone through; the next is under way
        std::this_thread::yield();
    auto clear = std::async(std::launch::async, [&] { d.DeviceClear(); });
    EXPECT_EQ(clear.wait_for(1s), std::future_status::ready);
    enough = true;
    writer.join();
    clear.wait();
    EXPECT_EQ(AskText(d, "*IDN?"), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00");
}

TEST(WorkPerMessageTest, AStopFlagEndsTheMessageAtItsNextUnit)
{
    Digitizer d(QuietConfig());
    std::atomic<bool> stop{false};
    d.SetStopFlag(&stop);
    EXPECT_EQ(AskText(d, "SAMP:COUN 5;*IDN?").substr(0, 7), "MARVOLD");
    stop = true;
    EXPECT_FALSE(Ask(d, "SAMP:COUN 7;*IDN?")); // nothing of it runs
    stop = false;
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "5,0");
}

TEST(WorkPerMessageTest, SamplesAreTheSameWhateverTheOrderOfFetches)
{
    Config cfg = QuietConfig();
    cfg.input[0] = {Waveform::Noise, 0.0, 4.0, 0.0, 0.5, 11};
    cfg.input[1] = {Waveform::Sine, 700.0, 3.0, 0.0, 0.5, 12};
    Digitizer a(cfg), b(cfg);
    a.Write("SAMP:COUN 3000;:INIT\n", false);
    b.Write("SAMP:COUN 3000;:INIT\n", false);
    const auto a1 = Ask(a, "FETC1?"), a2 = Ask(a, "FETC2?");
    const auto b2 = Ask(b, "FETC2?"), b1 = Ask(b, "FETC1?");
    ASSERT_TRUE(a1 && a2);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
    EXPECT_NE(a1, a2);
    EXPECT_EQ(Ask(a, "FETC1?"), a1); // fetched again: computed again, the same
    // The second acquisition differs from the first in both machines alike.
    a.Write("INIT\n", false);
    b.Write("INIT\n", false);
    const auto a1Next = Ask(a, "FETC1?");
    EXPECT_NE(a1Next, a1);
    EXPECT_EQ(Ask(b, "FETC1?"), a1Next);
}

TEST(ConnectionTest, ConnectionsShareTheInstrumentButNotTheirAnswers)
{
    Digitizer first(QuietConfig());
    auto second = first.Connect();
    first.Write("SAMP:COUN 77\n*IDN?\n", false);
    EXPECT_EQ(AskText(*second, "SAMP:COUN?"), "77,0"); // settings are the instrument's
    // The first connection's answer is still waiting: the second one's message did not
    // interrupt it, and the answers did not cross.
    EXPECT_EQ(first.Read(Clock::now()), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00\n");
    // The error queue is shared; a device clear is not.
    second->Write("SAMP:COUN 0\nSAMP:CO", false);
    first.DeviceClear();
    second->Write("UN?\n", false);
    EXPECT_EQ(second->Read(Clock::now()), "77,0\n");
    EXPECT_EQ(AskText(first, "SYST:ERR?"), "-222,\"Data out of range\"");
    // The instrument lives on with any of its connections.
    auto third = second->Connect();
    second.reset();
    EXPECT_EQ(AskText(*third, "SAMP:COUN?"), "77,0");
}

} // namespace
} // namespace simdig::test
