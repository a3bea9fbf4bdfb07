// Acquisitions: the block format, the sample codes of the synthetic inputs, the timing
// of count x period, and the message exchange around a waiting fetch.
#include "test_support.h"

#include <cmath>

namespace simdig::test {
namespace {

std::vector<std::int16_t> Fetch(Digitizer& d, int channel)
{
    const auto r = Ask(d, "FETC" + std::to_string(channel) + "?");
    if (!r) {
        ADD_FAILURE() << "no answer to FETC" << channel << "?";
        return {};
    }
    return DecodeBlock(*r);
}

TEST(BlockFormatTest, HeaderLengthAndBigEndianCodes)
{
    Config cfg = QuietConfig();
    cfg.input[0] = {Waveform::Square, 0.0, 0.0, 10.0, 0.0, 1};  // +10 V on 8 V: clipped
    cfg.input[1] = {Waveform::Square, 0.0, 0.0, -10.0, 0.0, 1}; // -10 V: clipped
    Digitizer d(cfg);
    d.Write("SAMP:COUN 3;:INIT\n", false);
    const auto r1 = Ask(d, "FETC1?");
    ASSERT_TRUE(r1);
    EXPECT_EQ(*r1, std::string("#16\x7F\xFF\x7F\xFF\x7F\xFF\n", 10));
    const auto r2 = Ask(d, "FETCH2?");
    ASSERT_TRUE(r2);
    EXPECT_EQ(*r2, std::string("#16\x80\x01\x80\x01\x80\x01\n", 10)); // -32767, never -32768

    // Length digits grow with the count: 5000 samples = 10000 bytes, "#510000".
    d.Write("SAMP:COUN 5000;:INIT\n", false);
    const auto big = Ask(d, "FETC1?");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->substr(0, 7), "#510000");
    EXPECT_EQ(DecodeBlock(*big).size(), 5000u);
    d.Write("SAMP:COUN MAX;:INIT\n", false);
    EXPECT_EQ(Fetch(d, 2).size(), 262144u);
}

TEST(SampleCodeTest, WaveformsScaledToTheRangeWithPreTrigger)
{
    Config cfg = QuietConfig();
    cfg.input[0] = {Waveform::Sine, 1250.0, 5.0, 0.0, 0.0, 1};
    cfg.input[1] = {Waveform::Square, 1000.0, 2.0, 0.0, 0.0, 1};
    Digitizer d(cfg);
    // 200 us samples of a 1.25 kHz sine: quarter periods. 5 V on the 8 V range = 20479.
    d.Write("SAMP:COUN 5;TIM 200E-6;:INIT\n", false);
    EXPECT_EQ(Fetch(d, 1), (std::vector<std::int16_t>{0, 20479, 0, -20479, 0}));
    // The square on the 4 V range, 100 us samples, two of them before the trigger.
    d.Write("SAMP:COUN 8,2;TIM 100E-6;:SENS2:VOLT:RANG 4;:INIT\n", false);
    EXPECT_EQ(Fetch(d, 2), (std::vector<std::int16_t>{-16384, -16384, 16384, 16384, 16384, 16384,
                                                      16384, -16384}));
    // Triangle: 0, peak, 0, -peak over a period, offset added; fetching twice gives the same.
    Config tri = QuietConfig();
    tri.input[0] = {Waveform::Triangle, 1250.0, 1.0, 1.0, 0.0, 1};
    Digitizer t(tri);
    t.Write("SAMP:COUN 4;TIM 200E-6;:SENS1:VOLT:RANG 2;:INIT\n", false);
    EXPECT_EQ(Fetch(t, 1), (std::vector<std::int16_t>{16384, 32767, 16384, 0}));
    EXPECT_EQ(Fetch(t, 1), (std::vector<std::int16_t>{16384, 32767, 16384, 0}));
}

TEST(SampleCodeTest, SeededNoiseRepeatsPerSeedAndAfterReset)
{
    Config cfg = QuietConfig();
    cfg.input[0] = {Waveform::Noise, 0.0, 4.0, 0.0, 0.0, 7};
    cfg.input[1] = {Waveform::Sine, 0.0, 0.0, 0.0, 1.0, 7}; // 1 V rms Gaussian only
    Digitizer a(cfg), b(cfg);
    a.Write("SAMP:COUN 20000;:INIT\n", false);
    b.Write("SAMP:COUN 20000;:INIT\n", false);
    const auto a1 = Fetch(a, 1), a2 = Fetch(a, 2);
    EXPECT_EQ(a1, Fetch(b, 1));
    EXPECT_EQ(a2, Fetch(b, 2));

    // Uniform noise of 4 V peak on the 8 V range fills +-16384; Gaussian 1 V rms = 4096 codes.
    double sumSq1 = 0, sumSq2 = 0;
    std::int16_t maxAbs = 0;
    for (std::size_t i = 0; i < a1.size(); ++i) {
        sumSq1 += double(a1[i]) * a1[i];
        sumSq2 += double(a2[i]) * a2[i];
        maxAbs = std::max<std::int16_t>(maxAbs, static_cast<std::int16_t>(std::abs(a1[i])));
    }
    EXPECT_LE(maxAbs, 16384);
    EXPECT_NEAR(std::sqrt(sumSq1 / a1.size()), 16384 / std::sqrt(3.0), 300);
    EXPECT_NEAR(std::sqrt(sumSq2 / a2.size()), 4096, 100);

    a.Write("INIT\n", false);
    EXPECT_NE(Fetch(a, 1), a1); // the next acquisition has fresh noise
    a.Write("*RST;SAMP:COUN 20000;:INIT\n", false);
    EXPECT_EQ(Fetch(a, 1), a1); // *RST starts the power-on sequence again

    cfg.input[0].seed = 8;
    Digitizer c(cfg);
    c.Write("SAMP:COUN 20000;:INIT\n", false);
    EXPECT_NE(Fetch(c, 1), a1);
}

TEST(AcquisitionTest, FetchWithoutValidDataQueuesStaleAndAnswersNothing)
{
    Digitizer d(QuietConfig());
    EXPECT_FALSE(Ask(d, "FETC1?")); // nothing acquired since power-on
    d.Write("INIT\n", false);
    EXPECT_TRUE(Ask(d, "FETC1?"));
    d.Write("SAMP:COUN 10\n", false); // the data no longer match the settings
    EXPECT_FALSE(Ask(d, "FETC2?"));
    d.Write("INIT;:SENS2:VOLT:RANG 8\n", false); // the same range again: data still good
    EXPECT_TRUE(Ask(d, "FETC2?"));
    d.Write("ABOR\n", false);
    EXPECT_FALSE(Ask(d, "FETC1?"));
    d.Write("INIT;*RST\n", false);
    EXPECT_FALSE(Ask(d, "FETC1?"));
    EXPECT_EQ(DrainErrors(d), (std::vector<int>{-230, -230, -230, -230}));
}

TEST(AcquisitionTest, TakesCountTimesPeriodAndAFetchWaitsForIt)
{
    Config cfg = QuietConfig();
    cfg.instant = false;
    Digitizer d(cfg);
    d.Write("SAMP:COUN 2000;TIM 100E-6\n", false); // 0.2 s
    const Clock::time_point start = Clock::now();
    d.Write("INIT;:FETC1?\n", false);
    EXPECT_FALSE(d.Read(Clock::now()));    // not yet...
    EXPECT_FALSE(d.Read(start + 50ms));    // ...nor a quarter of the way in
    EXPECT_GE(Clock::now(), start + 50ms); // and that Read waited its deadline
    const auto r = d.Read(start + 10s);
    const Clock::time_point end = Clock::now();
    ASSERT_TRUE(r);
    EXPECT_GE(end - start, 200ms);
    EXPECT_LT(end - start, 5s);
    EXPECT_EQ(DecodeBlock(*r).size(), 2000u);

    // *OPC? waits the same way; a second INIT while running is ignored with -213.
    const Clock::time_point start2 = Clock::now();
    d.Write("INIT;INIT\n", false);
    d.Write("*OPC?\n", false);
    EXPECT_FALSE(d.Read(Clock::now()));
    EXPECT_EQ(d.Read(start2 + 10s), "1\n");
    EXPECT_GE(Clock::now() - start2, 200ms);
    EXPECT_EQ(DrainErrors(d), std::vector<int>{-213});
}

TEST(AcquisitionTest, NewMessageInterruptsAWaitingOrUnreadQuery)
{
    Config cfg = QuietConfig();
    cfg.instant = false;
    Digitizer d(cfg);
    d.Write("SAMP:COUN 100;TIM 1\n", false); // 100 s: the fetch would wait long
    d.Write("INIT;:FETC1?;*IDN?\n", false);
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "100,0"); // interrupts the waiting fetch
    d.Write("*IDN?\n", false);
    d.Write("*TST?\n", false); // *IDN? unread: interrupted
    EXPECT_EQ(d.Read(Clock::now()), "0\n");
    EXPECT_FALSE(d.Read(Clock::now())); // the interrupted *IDN? never comes
    EXPECT_EQ(DrainErrors(d), (std::vector<int>{-410, -410}));
    d.Write("ABOR\n", false);
}

TEST(ExchangeTest, MessagesEndAtNewlineOrEndAndMayArriveInPieces)
{
    Digitizer d(QuietConfig());
    d.Write("*ID", false);
    EXPECT_FALSE(d.Read(Clock::now()));
    d.Write("N?", true); // END on the last byte, no newline: as a VISA write sends it
    EXPECT_EQ(d.Read(Clock::now()), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00\n");
    d.Write("SAMP:CO", false);
    d.Write("UN 12\nSAMP:COUN?", false);
    d.Write("\n", false);
    EXPECT_EQ(d.Read(Clock::now()), "12,0\n");
    EXPECT_FALSE(d.Read(Clock::now())); // nothing more to say
}

TEST(ExchangeTest, DeviceClearDropsInputAndOutputButKeepsSettings)
{
    Digitizer d(QuietConfig());
    d.Write("SAMP:COUN 42\n*IDN?\nSAMP:COUN 7", false); // an answer waiting, input half done
    d.DeviceClear();
    EXPECT_FALSE(d.Read(Clock::now()));
    // The half message is gone, so this is a message of its own, and a relative COUN? at
    // the start of a message is an unknown header.
    d.Write(";COUN?\n", false);
    EXPECT_FALSE(d.Read(Clock::now()));
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "42,0");
    EXPECT_EQ(DrainErrors(d), std::vector<int>{-113});
}

TEST(ExchangeTest, AnOverlongMessageIsDiscardedWithInputBufferOverrun)
{
    // Regression guard: input without a terminator must not grow without bound.
    Digitizer d(QuietConfig());
    const std::string junk(100000, 'A');
    d.Write("SAMP:COUN 5;:" + junk, false);
    d.Write(junk, false);
    d.Write("\n", false);
    EXPECT_EQ(AskText(d, "SAMP:COUN?"), "1000,0");
    EXPECT_EQ(DrainErrors(d), std::vector<int>{-363});
    const std::string binary("\x00\xFF\x01\x80\n", 5);
    d.Write(binary, false);
    EXPECT_EQ(DrainErrors(d), std::vector<int>{-102});
}

TEST(ExchangeTest, RandomInputNeverBreaksTheInstrument)
{
    // Seeded, so a failure repeats: fragments of real commands and junk, cut anywhere.
    const std::vector<std::string> pieces = {
        "SAMP",
        ":COUN",
        " 5",
        ",",
        ";",
        "?",
        "FETC1?",
        "FETC",
        "2",
        "INIT",
        "*IDN?",
        "*RST",
        "SENS",
        ":VOLT:RANG ",
        "1e9",
        "-",
        "MAX",
        "\"",
        "'",
        "#",
        ":",
        "  ",
        "\r",
        "\n",
        "SYST:ERR?",
        "TIM ",
        "5 US",
        std::string("\0\xff", 2),
        "9999999999999999999",
        "E-",
    };
    Digitizer d(QuietConfig());
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>(state >> 33);
    };
    int answers = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string message;
        const std::size_t n = 1 + next() % 4;
        for (std::size_t k = 0; k < n; ++k)
            message += pieces[next() % pieces.size()];
        const std::size_t cut = next() % (message.size() + 1); // arrives in two pieces
        d.Write(std::string_view(message).substr(0, cut), false);
        d.Write(std::string_view(message).substr(cut), true);
        if (d.Read(Clock::now())) ++answers;
    }
    EXPECT_GT(answers, 300); // the input did reach the commands (about 600 do answer)
    d.DeviceClear();
    const int queued = std::stoi(AskText(d, "SYST:ERR:COUN?"));
    EXPECT_LE(queued, 16);
    DrainErrors(d);
    EXPECT_EQ(AskText(d, "*IDN?"), "MARVOLD-TESSIAN,Q2718,SIM00001,A.01.00");
}

} // namespace
} // namespace simdig::test
