// What the panel keeps of a reading for Save Reading, and how it learns the sample period
// the instrument used without asking for it inside the reading.
#include "app/app_state.h"
#include "base/string_table.h"
#include "panel/pan1_form_logic.h"
#include "panel/pan1_obj.h"
#include "support/recording_instrument.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes a period as the digitizer does: the smallest 1-2-5 step at or above the request.
class CCoercingInstrument : public CRecordingInstrument {
public:
    // Records the request, then sets the first step at or above it. The relative tolerance of 1e-9
    // lets 10 x 1e-6, which is slightly below 1e-5, still choose 1e-5. A request above 1e-4 leaves
    // whatever the base call set.
    void SetSamplePeriod(double seconds) override
    {
        CRecordingInstrument::SetSamplePeriod(seconds);
        for (double step : {1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4}) {
            if (step >= seconds * (1 - 1e-9)) {
                period = step;
                return;
            }
        }
    }
};

// Keeps the first sample of the last trace drawn, which is the only value these tests compare.
class CNoDisplay : public CReadingDisplay {
public:
    void SetGrid(ColorRef, double, std::int32_t, double, double, std::int32_t, double) override {}
    void SetAxisRange(double, double, double, double) override {}
    void ShowTrace(std::int32_t, bool) override {}
    void SetTraceInt16(std::int32_t, std::int32_t, const std::int16_t* samples) override
    {
        shown = samples[0];
    }
    std::int16_t shown = 0;
};

class ReadingRecordTest : public ::testing::Test {
protected:
    class CApp : public CSfpAppState {
    public:
        CCoercingInstrument& Install()
        {
            auto p = std::make_unique<CCoercingInstrument>();
            CCoercingInstrument& ref = *p;
            AdoptInstrument(std::move(p));
            // This resource string is written into the first header line of the CSV.
            m_strResource = "VXI0::24";
            return ref;
        }
    };

    // ReadSettings lets the form learn the instrument's period of 1e-5 before any test runs.
    // Clearing the log afterwards leaves each test only its own calls.
    void SetUp() override
    {
        instr.period = 1e-5;
        instr.range[1] = 4.0;
        instr.range[2] = 1.0;
        instr.fill[1] = 1000;
        instr.fill[2] = 32767;
        ASSERT_TRUE(form.ReadSettings());
        form.m_bCh1 = form.m_bCh2 = 1;
        form.m_strRange1 = "4 V";
        form.m_strRange2 = "1 V";
        form.m_strCount = "4";
        instr.calls.clear();
    }

    /// The CSV lines of the last reading, or none when it could not be had.
    std::vector<std::string> Csv()
    {
        std::string text;
        if (!form.LastReadingCsv(text)) return {};
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void EnterPeriod(const char* text)
    {
        form.m_strPeriod = text;
        ASSERT_TRUE(form.ApplyFocusedSetting([] { return int{IDC_SAMPLE_PERIOD}; }));
    }

    CRecordingUi ui;
    CApp app;
    CCoercingInstrument& instr = app.Install();
    CPan1Obj owner{app};
    CPan1FormLogic form{app, owner};
    CNoDisplay display;
};

// A period is known only once reported. A request for the same period keeps it, while any other
// request forgets it, and every request changes the epoch. SameRequest allows a relative
// difference of 1e-12 but not one of 1e-6.
TEST(PeriodTracker, KnowsOnlyWhatTheInstrumentReportedAndWhatAsksForTheSame)
{
    CPeriodTracker t;
    EXPECT_FALSE(t.Known());
    t.Reported(1e-5);
    EXPECT_EQ(t.Known(), 1e-5);
    const auto epoch = t.Epoch();
    t.Requesting(10 * 1e-6); // "10 us" read back: 9.999999999999999e-06
    EXPECT_EQ(t.Known(), 1e-5) << "a request for the reported period keeps it";
    EXPECT_NE(t.Epoch(), epoch) << "every request is counted";
    t.Requesting(3e-6);
    EXPECT_FALSE(t.Known()) << "what the instrument makes of 3 us is its business";
    t.Reported(5e-6);
    t.Forget();
    EXPECT_FALSE(t.Known());
    EXPECT_FALSE(CPeriodTracker::SameRequest(1.00001e-5, 1e-5));
    EXPECT_TRUE(CPeriodTracker::SameRequest(1e-5 * (1 + 1e-12), 1e-5));
}

TEST_F(ReadingRecordTest, SaveReadingIsUnavailableBeforeTheFirstReading)
{
    EXPECT_FALSE(form.HasReading());
    EXPECT_TRUE(Csv().empty());
    EXPECT_TRUE(ui.events.empty()) << "nothing to tell: the menu item is disabled";
    EXPECT_TRUE(instr.calls.empty());
}

// The CSV converts the raw codes, not the rescaled ones, as code x range / 32767: 1000 x 4 / 32767
// for channel 1 and 32767 x 1 / 32767 = 1 for channel 2. The file has six header lines, one column
// line and one row per sample, each row timed at index x period.
TEST_F(ReadingRecordTest, KeepsTheInstrumentsCodesNotTheDisplaysRescaledOnes)
{
    form.m_strPeriod = "10 us"; // as the refresh showed it
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(display.shown, 8191) << "channel 2 is drawn on channel 1's 4 V scale";
    ASSERT_TRUE(form.HasReading());
    EXPECT_EQ(instr.calls, (std::vector<std::string>{"SetRange(1,4)", "SetRange(2,1)",
                                                     "GetRange(1)", "GetRange(2)",
                                                     "SetSampleCount(4)", "SetSamplePeriod(1e-05)",
                                                     "Initiate()", "Fetch(4,ch1,ch2)"}))
        << "the reading's calls are those of every reading";
    const std::vector<std::string> csv = Csv();
    // The count is still the 8 calls of the reading, so saving asked the instrument nothing.
    EXPECT_EQ(instr.calls.size(), 8u) << "the period the refresh reported needs no question";
    ASSERT_EQ(csv.size(), 11u);
    EXPECT_EQ(csv[0], "# resource: VXI0::24");
    EXPECT_EQ(csv[1].rfind("# time: ", 0), 0u);
    EXPECT_EQ(csv[2], "# sample_count: 4");
    EXPECT_EQ(csv[3], "# sample_period_s: 1e-05");
    EXPECT_EQ(csv[4], "# ch1_range_V: 4");
    EXPECT_EQ(csv[5], "# ch2_range_V: 1");
    EXPECT_EQ(csv[6], "time_s,ch1_V,ch2_V");
    EXPECT_EQ(csv[7], "0,0.12207403790398877,1") << "1000 x 4 / 32767 and full scale of 1 V";
    EXPECT_EQ(csv[10], "3.0000000000000004e-05,0.12207403790398877,1")
        << "3 x 1e-05, to full precision";
}

// On Enter, the 3 us request is coerced to 5 us and read back, so the tracker knows the period.
// Row 3 is timed at 3 x 5e-6, which prints as 1.5000000000000002e-05.
TEST_F(ReadingRecordTest, ACoercedPeriodLearnedOnEnterNeedsNoQuestion)
{
    EnterPeriod("3 us");
    EXPECT_EQ(form.m_strPeriod, "5 us");
    instr.calls.clear();
    ASSERT_TRUE(form.TakeReading(display));
    const std::vector<std::string> csv = Csv();
    ASSERT_EQ(csv.size(), 11u);
    EXPECT_EQ(csv[3], "# sample_period_s: 5e-06");
    EXPECT_EQ(csv[8], "5e-06,0.12207403790398877,1");
    EXPECT_EQ(csv[10], "1.5000000000000002e-05,0.12207403790398877,1");
    EXPECT_EQ(std::count(instr.calls.begin(), instr.calls.end(), "GetSamplePeriod()"), 0);
}

// A typed period that was never entered is sent with the reading, but it is not known. The first
// save asks the instrument once and keeps the answer.
TEST_F(ReadingRecordTest, ATypedPeriodTheInstrumentCoercedIsAskedForWhenSaved)
{
    form.m_strPeriod = "3 us"; // typed, no Enter
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(instr.calls.back(), "Fetch(4,ch1,ch2)") << "nothing is added to the reading";
    const std::vector<std::string> csv = Csv();
    EXPECT_EQ(instr.calls.back(), "GetSamplePeriod()") << "asked once, when saved";
    ASSERT_EQ(csv.size(), 11u);
    EXPECT_EQ(csv[3], "# sample_period_s: 5e-06") << "never the 3 us that was typed";
    EXPECT_EQ(csv[9], "1e-05,0.12207403790398877,1");
    instr.calls.clear();
    EXPECT_EQ(Csv()[3], "# sample_period_s: 5e-06");
    EXPECT_TRUE(instr.calls.empty()) << "learned once";
}

// Once a period has been entered after the reading, the reading's period cannot be known. The save
// is refused with IDS_PERIOD_UNKNOWN and makes no instrument call.
TEST_F(ReadingRecordTest, APeriodThatMayHaveChangedSinceIsNeverGuessed)
{
    form.m_strPeriod = "3 us";
    ASSERT_TRUE(form.TakeReading(display));
    EnterPeriod("20 us"); // the instrument's period is not the reading's any more
    instr.calls.clear();
    EXPECT_TRUE(Csv().empty());
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{LoadSfpString(IDS_PERIOD_UNKNOWN)}));
    EXPECT_TRUE(instr.calls.empty());

    // The same after a reset or self test, which the refresh that follows them stands for.
    ui.events.clear();
    form.m_strPeriod = "3 us";
    ASSERT_TRUE(form.TakeReading(display));
    ASSERT_TRUE(form.ReadSettings());
    EXPECT_TRUE(Csv().empty());
    EXPECT_EQ(ui.Boxes().size(), 1u);

    // A new reading at a known period can be saved again.
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(Csv()[3], "# sample_period_s: 5e-06");
}

// A reading that fails at Fetch leaves the previous record, with its count of 2, in place. A
// failed GetSamplePeriod during the save shows "Time Out !" and gives no CSV.
TEST_F(ReadingRecordTest, AFailedReadingKeepsThePreviousOneAndAFailedQuestionIsReported)
{
    form.m_strPeriod = "10 us";
    form.m_strCount = "2";
    ASSERT_TRUE(form.TakeReading(display));
    const std::int16_t* kept = form.LastReading().Codes(1);
    instr.failAt = "Fetch";
    form.m_strCount = "4";
    EXPECT_FALSE(form.TakeReading(display));
    EXPECT_EQ(Csv()[2], "# sample_count: 2")
        << "the display keeps the previous traces, so does Save Reading";

    instr.failAt = "";
    form.m_strPeriod = "3 us";
    ASSERT_TRUE(form.TakeReading(display));
    EXPECT_EQ(form.LastReading().Codes(1), kept) << "the copy's buffers are allocated once";
    instr.failAt = "GetSamplePeriod";
    ui.events.clear();
    EXPECT_TRUE(Csv().empty());
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Time Out !"}));
}

// Without channel 2 there is one range header line fewer and no ch2 column, so the file has 10
// lines.
TEST_F(ReadingRecordTest, OneChannelReadingHasOneColumn)
{
    form.m_bCh2 = 0;
    form.m_strPeriod = "10 us";
    ASSERT_TRUE(form.TakeReading(display));
    const std::vector<std::string> csv = Csv();
    ASSERT_EQ(csv.size(), 10u);
    EXPECT_EQ(csv[4], "# ch1_range_V: 4");
    EXPECT_EQ(csv[5], "time_s,ch1_V");
    EXPECT_EQ(csv[6], "0,0.12207403790398877");
}

} // namespace
