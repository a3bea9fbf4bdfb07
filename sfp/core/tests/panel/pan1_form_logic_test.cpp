/*
 * Tests the main panel's form logic against a recording instrument and a recording display.
 * ReadSettings fills the form's text fields from the instrument, ApplyFocusedSetting sends only
 * the field that has the focus, and TakeReading programs ranges, count and period, triggers,
 * fetches and draws the traces. The checks cover the text formatted with units, the exact order of
 * instrument calls, how counts are clamped, how one channel is rescaled to the other's range, and
 * the sample buffers that CPan1Obj owns and reuses. Failures are expected to show one message box
 * and to stop at the failing call.
 */
#include "app/app_state.h"
#include "panel/pan1_form_logic.h"
#include "panel/pan1_obj.h"
#include "panel/reading.h"
#include "support/recording_instrument.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Logs each display call as text, with doubles printed by std::to_string at six decimals, and
// copies each trace into the slot it names. The array is indexed directly by slot, so slots 0 to 4
// can be held.
class CRecordingDisplay : public CReadingDisplay {
public:
    std::vector<std::string> calls;
    std::vector<std::int16_t> trace[5];

    void SetGrid(ColorRef c, double xs, std::int32_t xm, double xo, double ys, std::int32_t ym,
                 double yo) override
    {
        calls.push_back("SetGrid(" + std::to_string(c) + "," + std::to_string(xs) + "," +
                        std::to_string(xm) + "," + std::to_string(xo) + "," + std::to_string(ys) +
                        "," + std::to_string(ym) + "," + std::to_string(yo) + ")");
    }
    void SetAxisRange(double xs, double xspan, double ys, double yspan) override
    {
        calls.push_back("SetAxisRange(" + std::to_string(xs) + "," + std::to_string(xspan) + "," +
                        std::to_string(ys) + "," + std::to_string(yspan) + ")");
    }
    void ShowTrace(std::int32_t slot, bool show) override
    {
        calls.push_back("ShowTrace(" + std::to_string(slot) + "," + (show ? "1" : "0") + ")");
    }
    void SetTraceInt16(std::int32_t slot, std::int32_t count, const std::int16_t* samples) override
    {
        calls.push_back("SetTraceInt16(" + std::to_string(slot) + "," + std::to_string(count) +
                        ")");
        trace[slot].assign(samples, samples + count);
    }
};

// The members are built in declaration order: the UI first, then the application, then the
// instrument installed into it, then the panel object and the form, which both refer to the
// application.
class FormLogicTest : public ::testing::Test {
protected:
    class CApp : public CSfpAppState {
    public:
        // Hands ownership of the instrument to the application and returns a reference to it,
        // which stays valid for as long as the application keeps the instrument.
        CRecordingInstrument& Install()
        {
            auto p = std::make_unique<CRecordingInstrument>();
            CRecordingInstrument& ref = *p;
            AdoptInstrument(std::move(p));
            return ref;
        }
    };

    CRecordingUi ui;
    CApp app;
    CRecordingInstrument& instr = app.Install();
    CPan1Obj owner{app};
    CPan1FormLogic form{app, owner};
    CRecordingDisplay display;
};

// The values come back in SI units: 5e-6 s is shown as "5 us" and 0.25 V as "250 mV". The four
// getters are called in field order.
TEST_F(FormLogicTest, ReadSettingsShowsTheInstrumentsValuesInUnits)
{
    instr.count = 2000;
    instr.period = 5e-6;
    instr.range[1] = 0.25;
    instr.range[2] = 64.0;
    EXPECT_TRUE(form.ReadSettings());
    EXPECT_EQ(instr.calls, (std::vector<std::string>{"GetSampleCount()", "GetSamplePeriod()",
                                                     "GetRange(1)", "GetRange(2)"}));
    EXPECT_EQ(form.m_strCount, "2000");
    EXPECT_EQ(form.m_strPeriod, "5 us");
    EXPECT_EQ(form.m_strRange1, "250 mV");
    EXPECT_EQ(form.m_strRange2, "64 V");
}

// The failure happens at the first GetRange. The count and period already read are kept, the range
// field stays empty and one "Time Out !" box is shown.
TEST_F(FormLogicTest, AFailedReadIsReportedAndKeepsWhatWasReadSoFar)
{
    instr.failAt = "GetRange";
    EXPECT_FALSE(form.ReadSettings());
    EXPECT_EQ(form.m_strCount, "1000");
    EXPECT_EQ(form.m_strPeriod, "10 ms");
    EXPECT_EQ(form.m_strRange1, "");
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Time Out !"}));
}

// The callback is called once for each control compared, not once per Enter. The text of the
// matching field is sent, and the value the instrument then reports is shown.
TEST_F(FormLogicTest, EnterAppliesOnlyTheFocusedSettingAndShowsWhatTheInstrumentReports)
{
    instr.period = 5e-6;
    form.m_strPeriod = "5 us";
    int asked = 0;
    form.ApplyFocusedSetting([&] {
        ++asked;
        return int{IDC_SAMPLE_PERIOD};
    });
    EXPECT_EQ(instr.calls,
              (std::vector<std::string>{"SetSamplePeriod(5e-06)", "GetSamplePeriod()"}));
    EXPECT_EQ(form.m_strPeriod, "5 us");
    EXPECT_EQ(asked, 4) << "the focus is asked afresh for each test";

    instr.calls.clear();
    form.m_strCount = "50000";
    form.ApplyFocusedSetting([] { return int{IDC_SAMPLE_COUNT}; });
    // The count is sent as typed. The recording instrument then reports 1000, which replaces the
    // typed 50000.
    EXPECT_EQ(instr.calls, (std::vector<std::string>{"SetSampleCount(50000)", "GetSampleCount()"}))
        << "Enter does not clamp the count";
    EXPECT_EQ(form.m_strCount, "1000") << "the instrument's value replaces the typed one";

    instr.calls.clear();
    instr.range[2] = 4.0;
    form.m_strRange2 = "3 V";
    form.ApplyFocusedSetting([] { return int{IDC_RANGE2}; });
    EXPECT_EQ(instr.calls, (std::vector<std::string>{"SetRange(2,3)", "GetRange(2)"}));
    EXPECT_EQ(form.m_strRange2, "4 V");

    instr.calls.clear();
    form.ApplyFocusedSetting([] { return 1080; });
    EXPECT_TRUE(instr.calls.empty()) << "focus elsewhere: no instrument call";
}

// TakeReading returns false without a single instrument or display call both when no channel is
// enabled and when every enabled channel has a negative range.
TEST_F(FormLogicTest, ReadingWithNoChannelOrOnlyNegativeRangesDoesNothing)
{
    form.m_strRange1 = "256 V";
    EXPECT_FALSE(form.TakeReading(display));
    form.m_bCh1 = 1;
    form.m_strRange1 = "-4 V";
    EXPECT_FALSE(form.TakeReading(display));
    form.m_bCh2 = 1;
    form.m_strRange2 = "-0.5 V";
    EXPECT_FALSE(form.TakeReading(display));
    EXPECT_TRUE(instr.calls.empty());
    EXPECT_TRUE(display.calls.empty());
    EXPECT_TRUE(ui.events.empty());
    EXPECT_EQ(form.m_strAxisMax, "");
}

// A range that reads as 0 V still takes the reading: the instrument coerces it and the
// coerced range is shown back; the samples are drawn unscaled, not divided by zero.
TEST_F(FormLogicTest, AFullScaleOfZeroVoltsStillTakesTheReadingUnscaled)
{
    form.m_bCh1 = 1;
    form.m_bCh2 = 1;
    form.m_strCount = "3";
    for (const char* text : {"0 V", "volts?"}) { // an unreadable range is 0 V
        instr.calls.clear();
        form.m_strRange1 = text;
        form.m_strRange2 = "0";
        instr.range[1] = 0.25; // what the instrument made of the request
        instr.range[2] = 0.5;
        instr.fill[1] = 1000;
        instr.fill[2] = -1000;
        ASSERT_TRUE(form.TakeReading(display)) << text;
        EXPECT_EQ(instr.calls[0], "SetRange(1,0)") << text;
        EXPECT_EQ(instr.calls[1], "SetRange(2,0)") << text;
        EXPECT_EQ(form.m_strRange1, "250 mV") << text;
        EXPECT_EQ(form.m_strRange2, "500 mV") << text;
        EXPECT_EQ(display.trace[1], (std::vector<std::int16_t>{1000, 1000, 1000})) << text;
        EXPECT_EQ(display.trace[2], (std::vector<std::int16_t>{-1000, -1000, -1000})) << text;
        // The axis labels follow the 0 V full scale that was typed, while the range fields show
        // what the instrument reported.
        EXPECT_EQ(form.m_strAxisMin, VoltageText(-0.0)) << text;
        EXPECT_EQ(form.m_strAxisMax, VoltageText(0.0)) << text;
    }
}

// Only channel 1 is programmed and read back, and the fetch names no second channel. The display
// hides all four traces before showing trace 1. The y grid and axis cover the whole int16 range,
// -32768 with a span of 65536.
TEST_F(FormLogicTest, OneChannelReadingProgramsTheInstrumentInOrder)
{
    form.m_bCh1 = 1;
    form.m_strRange1 = "256 V";
    form.m_strRange2 = "0.5";
    form.m_strCount = "1000";
    form.m_strPeriod = "10 ms";
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(instr.calls, (std::vector<std::string>{
                               "SetRange(1,256)", "GetRange(1)", "SetSampleCount(1000)",
                               "SetSamplePeriod(0.01)", "Initiate()", "Fetch(1000,ch1,-)"}));
    EXPECT_EQ(display.calls,
              (std::vector<std::string>{
                  "SetGrid(8421504,200.000000,0,0.000000,16384.000000,1,-32768.000000)",
                  "SetAxisRange(0.000000,1000.000000,-32768.000000,65536.000000)", "ShowTrace(1,0)",
                  "ShowTrace(2,0)", "ShowTrace(3,0)", "ShowTrace(4,0)", "ShowTrace(1,1)",
                  "SetTraceInt16(1,1000)"}));
    EXPECT_EQ(form.m_strAxisMin, "-256 V");
    EXPECT_EQ(form.m_strAxisMax, "256 V");
    EXPECT_EQ(form.m_strRange2, "500 mV") << "a disabled channel's typed range is reformatted";
    EXPECT_EQ(display.trace[1], std::vector<std::int16_t>(1000, 1000))
        << "the larger range is not rescaled";
    EXPECT_EQ(owner.GetSampleBuffer(2), nullptr) << "no buffer for a channel never enabled";
}

// Channel 2, read at 1 V, is drawn on channel 1's 4 V scale: 32767 x 1 / 4 = 8191.75, which
// truncates to 8191.
TEST_F(FormLogicTest, BothChannelsAreBroughtToTheLargerRange)
{
    instr.range[1] = 4.0;
    instr.range[2] = 1.0;
    form.m_bCh1 = form.m_bCh2 = 1;
    form.m_strRange1 = "4 V";
    form.m_strRange2 = "1 V";
    form.m_strCount = "3";
    instr.fill[2] = 32767;
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(form.m_strAxisMin, "-4 V");
    EXPECT_EQ(form.m_strAxisMax, "4 V");
    EXPECT_EQ(display.trace[2], (std::vector<std::int16_t>{8191, 8191, 8191}));
    EXPECT_EQ(display.trace[1], (std::vector<std::int16_t>{1000, 1000, 1000}));

    std::int16_t minusThree[1] = {-3};
    RescaleToCommonAxis(minusThree, 1, 1.0, 4.0);
    EXPECT_EQ(minusThree[0], 0) << "truncation toward zero";
}

// Counts above 20000 are sent as 20000, and zero, negative or unreadable counts as 10. The third
// instrument call, after SetRange and GetRange, is always the count.
TEST_F(FormLogicTest, CountsAreClampedToTheBuffersAndUnreadableOnesGiveTen)
{
    form.m_bCh1 = 1;
    form.m_strRange1 = "256 V";
    const std::pair<const char*, const char*> cases[] = {
        {"50000", "SetSampleCount(20000)"},
        {"0", "SetSampleCount(10)"},
        {"-5", "SetSampleCount(10)"},
        {"abc", "SetSampleCount(10)"},
        {"99999999999", "SetSampleCount(20000)"},
        {"1", "SetSampleCount(1)"},
    };
    for (const auto& [typed, expected] : cases) {
        instr.calls.clear();
        form.m_strCount = typed;
        ASSERT_TRUE(form.TakeReading(display));
        EXPECT_EQ(instr.calls.at(2), expected) << typed;
    }
    EXPECT_EQ(form.m_strCount, "1") << "the count delivered is shown";
}

// A channel's buffer is created the first time it is enabled for a reading, and later readings
// keep the same pointer.
TEST_F(FormLogicTest, BuffersAreAllocatedOnFirstNeedAndReused)
{
    form.m_bCh1 = 1;
    form.m_strRange1 = form.m_strRange2 = "256 V";
    ASSERT_TRUE(form.TakeReading(display));
    std::int16_t* first = owner.GetSampleBuffer(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(owner.GetSampleBuffer(2), nullptr);
    form.m_bCh2 = 1;
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(owner.GetSampleBuffer(1), first);
    EXPECT_NE(owner.GetSampleBuffer(2), nullptr);
}

// The driver reports 30000 samples, but only the 100 requested are drawn and shown as the count.
TEST_F(FormLogicTest, ADriverThatClaimsMoreSamplesThanAskedIsHeldToTheCountAsked)
{
    form.m_bCh1 = 1;
    form.m_strRange1 = "256 V";
    form.m_strCount = "100";
    instr.delivered = 30000;
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(display.trace[1].size(), 100u);
    EXPECT_EQ(form.m_strCount, "100");
}

// After Initiate fails with an instrument error, the form asks for the next queued error and shows
// it in the box. The count field is left as typed, and the display has only the grid.
TEST_F(FormLogicTest, AFailureStopsTheReadingAfterTheReport)
{
    form.m_bCh1 = 1;
    form.m_strRange1 = "256 V";
    instr.failAt = "Initiate";
    instr.failStatus = SFP_INSTR_ERROR;
    instr.queue = {"-222,\"Data out of range\""};
    form.m_strCount = "77";
    EXPECT_FALSE(form.TakeReading(display));
    EXPECT_EQ(instr.calls.back(), "NextError()");
    EXPECT_EQ(ui.Boxes(),
              (std::vector<std::string>{"Instrument reports error: -222,\"Data out of range\""}));
    EXPECT_EQ(display.calls.size(), 1u) << "only the grid was set before Initiate failed";
    EXPECT_EQ(form.m_strCount, "77");
    EXPECT_EQ(form.m_strAxisMax, "256 V") << "the labels were set before the failing group";
}

// The factor is the third argument divided by the fourth. For example, 256 / 4 = 64 makes 100 into
// 6400, and results beyond the int16 range are clamped. Equal ranges and a divisor of zero leave
// the samples unchanged. A divisor so small that the factor is infinite clamps nonzero samples and
// leaves zero at zero.
TEST(Rescale, SaturatesInsteadOfWrappingAndKeepsEqualRanges)
{
    std::int16_t s[4] = {32767, -32768, 100, 0};
    RescaleToCommonAxis(s, 4, 256.0, 4.0); // the instrument coerced to a larger range
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(s[1], -32768);
    EXPECT_EQ(s[2], 6400);
    EXPECT_EQ(s[3], 0);
    std::int16_t t[2] = {123, -7};
    RescaleToCommonAxis(t, 2, 4.0, 4.0);
    EXPECT_EQ(t[0], 123);
    EXPECT_EQ(t[1], -7);
    std::int16_t z[2] = {1234, -32768};
    RescaleToCommonAxis(z, 2, 8.0, 0.0); // a full scale of 0 V: drawn unscaled
    EXPECT_EQ(z[0], 1234);
    EXPECT_EQ(z[1], -32768);
    std::int16_t u[3] = {5, -5, 0};
    RescaleToCommonAxis(u, 3, 1.0, 1e-320); // an infinite factor
    EXPECT_EQ(u[0], 32767);
    EXPECT_EQ(u[1], -32768);
    EXPECT_EQ(u[2], 0);
}

// Channel numbers 0 and 5 get no buffer even from EnsureSampleBuffer. Under the recording UI,
// CreateForm yields no form but still makes this the current panel, and a timer tick and a refresh
// with no form must not fail.
TEST(Pan1Obj, IsTheMainPanelAndFormsComeFromTheScreen)
{
    CRecordingUi ui;
    CSfpAppState app;
    CPan1Obj panel(app);
    EXPECT_EQ(panel.GetName(), "Main Panel");
    EXPECT_TRUE(panel.IsKindOf(&CPanel::classCPanel));
    EXPECT_STREQ(panel.GetRuntimeClass()->name, "CPan1Obj");
    for (int k = 0; k <= 5; ++k)
        EXPECT_EQ(panel.GetSampleBuffer(k), nullptr);
    EXPECT_EQ(panel.EnsureSampleBuffer(0), nullptr);
    EXPECT_EQ(panel.EnsureSampleBuffer(5), nullptr);
    panel.CreateForm(); // the recorder shows no forms
    EXPECT_EQ(panel.GetForm(), nullptr);
    EXPECT_EQ(app.GetCurrentPanel(), &panel);
    panel.OnTimerTick();
    panel.RefreshSettings();
}

} // namespace
