#include "instrument/non_live_instrument.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

TEST(NonLiveInstrument, AnswersWithFixedSettingsAndForgetsWhatItIsTold)
{
    CNonLiveInstrument instr;
    instr.SetSampleCount(500);
    instr.SetSamplePeriod(1e-6);
    instr.SetRange(1, 1.0);
    std::int32_t count = 0;
    double period = 0.0;
    instr.GetSampleCount(&count);
    instr.GetSamplePeriod(&period);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(period, 0.01);
    for (int ch = 1; ch <= 4; ++ch) {
        double volts = 0.0;
        instr.GetRange(ch, &volts);
        EXPECT_EQ(volts, 256.0) << ch;
    }
    for (int ch : {0, 5, -1}) {
        double volts = -7.5;
        instr.GetRange(ch, &volts);
        EXPECT_EQ(volts, -7.5) << "channel " << ch << " leaves the target as it was";
    }
    EXPECT_EQ(instr.GetStatus(), 0);
    EXPECT_FALSE(instr.IsLive());
}

TEST(NonLiveInstrument, TextsOfSelfTestErrorsAndMessages)
{
    CNonLiveInstrument instr;
    std::int32_t result = -1;
    EXPECT_STREQ(instr.SelfTest(&result), "Self Test Passed");
    EXPECT_EQ(result, 0);
    std::int32_t err = 99;
    EXPECT_STREQ(instr.NextError(&err), "");
    EXPECT_EQ(err, 0);
    for (ViStatus s : {ViStatus{0}, ViStatus{VI_ERROR_TMO}, SFP_INSTR_ERROR, ViStatus{-1}}) {
        EXPECT_EQ(instr.ErrorMessage(s), nullptr);
    }
    EXPECT_STREQ(instr.GetErrorText(), "");
}

TEST(NonLiveInstrument, ResetTellsTheOperatorEveryTime)
{
    CRecordingUi ui;
    CNonLiveInstrument instr;
    instr.Reset();
    instr.Reset();
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"This is my NON LIVE RESET", "This is my NON LIVE RESET"}));
}

TEST(NonLiveInstrument, FiveSamplesOfTheFirstReading)
{
    CNonLiveInstrument instr;
    std::int32_t n = 5;
    std::array<std::int16_t, 5> ch1{}, ch2{};
    instr.Fetch(&n, ch1.data(), ch2.data());
    EXPECT_EQ(ch1, (std::array<std::int16_t, 5>{0, 32766, 0, -32766, 0}));
    EXPECT_EQ(ch2, (std::array<std::int16_t, 5>{32767, -32766, 32766, -32766, 32766}));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(instr.GetWaveCycles(), 4);
}

TEST(NonLiveInstrument, TwoSamplesAndTheLastSampleOfARecord)
{
    CNonLiveInstrument instr;
    std::int32_t n = 2;
    std::int16_t ch1[2] = {9, 9}, ch2[2] = {9, 9};
    instr.Fetch(&n, ch1, ch2);
    EXPECT_EQ(ch1[0], 0);
    EXPECT_EQ(ch1[1], 0);
    EXPECT_EQ(ch2[0], 32767);
    EXPECT_EQ(ch2[1], 32766);

    // 3.14159 is a little less than pi: the end of a long record is truncated to 0 / 32766.
    std::vector<std::int16_t> a(20000), b(20000);
    n = 20000;
    instr.Fetch(&n, a.data(), b.data());
    EXPECT_EQ(a.back(), 0);
    EXPECT_EQ(b.back(), 32766);
}

TEST(NonLiveInstrument, WaveCyclesRunTwoFourEightTwoAndShortFetchesChangeNothing)
{
    CNonLiveInstrument instr;
    std::int16_t ch1[3] = {7, 7, 7};
    for (std::int32_t tiny : {0, 1, -5}) {
        std::int32_t n = tiny;
        instr.Fetch(&n, ch1, ch1);
        EXPECT_EQ(n, tiny);
        EXPECT_EQ(ch1[0], 7) << "nothing is written for n = " << tiny;
        EXPECT_EQ(instr.GetWaveCycles(), 2);
    }
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        seen.push_back(instr.GetWaveCycles());
        std::int32_t n = 3;
        instr.Fetch(&n, ch1, nullptr);
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 4, 8, 2}));
    instr.Fetch(nullptr, ch1, ch1); // no count: nothing to do, and no crash
}

TEST(NonLiveInstrument, NullChannelOneFillsChannelTwoOnlyAndStillAdvances)
{
    CNonLiveInstrument instr;
    std::int32_t n = 5;
    std::array<std::int16_t, 5> ch2{};
    instr.Fetch(&n, nullptr, ch2.data());
    EXPECT_EQ(ch2[0], 32767);
    EXPECT_EQ(ch2[1], -32766);
    EXPECT_EQ(instr.GetWaveCycles(), 4);
    // c = 4: channel 1 now shows two periods over five samples.
    std::array<std::int16_t, 5> ch1{};
    instr.Fetch(&n, ch1.data(), nullptr);
    EXPECT_EQ(ch1, (std::array<std::int16_t, 5>{0, 0, 0, 0, 0}));
    EXPECT_EQ(instr.GetWaveCycles(), 8);
}

TEST(Instrument, AttachSessionKeepsTheFirstHandle)
{
    class CAttachable : public CInstrument {
    public:
        using CInstrument::AttachSession;
    } instr;
    EXPECT_FALSE(instr.IsLive());
    instr.AttachSession(ViSession{17});
    instr.AttachSession(ViSession{42});
    EXPECT_TRUE(instr.IsLive());
    EXPECT_EQ(instr.GetSession(), 17u);
}

} // namespace
