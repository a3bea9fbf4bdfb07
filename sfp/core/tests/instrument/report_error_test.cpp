#include "app/app_state.h"
#include "instrument/non_live_instrument.h"
#include "instrument/report_error.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>

namespace {

// An instrument whose error queue and status texts a test scripts.
class CScriptedInstrument : public CInstrument {
public:
    void Fail(const std::string& firstError)
    {
        m_strErrorText = firstError;
        m_nStatus = SFP_INSTR_ERROR;
    }
    const char* NextError(std::int32_t* pErrNum) override
    {
        ++nextErrorCalls;
        if (endless) {
            *pErrNum = -350;
            SetMessageText("-350,\"Queue overflow\"");
            return m_szMessage;
        }
        if (queue.empty()) {
            *pErrNum = 0;
            SetMessageText("0,\"No error\"");
            return m_szMessage;
        }
        *pErrNum = queue.front().first;
        SetMessageText(queue.front().second.c_str());
        queue.pop_front();
        return nullNext ? nullptr : m_szMessage;
    }
    const char* ErrorMessage(ViStatus status) override
    {
        lastExplained = status;
        return text.empty() ? nullptr : text.c_str();
    }

    std::deque<std::pair<std::int32_t, std::string>> queue;
    std::string text;
    ViStatus lastExplained = 0;
    int nextErrorCalls = 0;
    bool endless = false;
    bool nullNext = false;
};

class CTestApp : public CSfpAppState {
public:
    CScriptedInstrument& Install()
    {
        auto p = std::make_unique<CScriptedInstrument>();
        CScriptedInstrument& ref = *p;
        m_pInstrument = std::move(p);
        return ref;
    }
};

TEST(ReportInstrumentError, EveryQueuedErrorGetsItsOwnBoxAfterTheSound)
{
    CRecordingUi ui;
    CTestApp app;
    CScriptedInstrument& instr = app.Install();
    instr.Fail("-222,\"Data out of range\"");
    instr.queue = {{-113, "-113,\"Undefined header\""}};
    ReportInstrumentError(app.GetInstrument(), instr.GetStatus());
    EXPECT_EQ(ui.events, (std::vector<std::string>{
                             "timer:stop",
                             "beep",
                             "box:Instrument reports error: -222,\"Data out of range\"",
                             "beep",
                             "box:Instrument reports error: -113,\"Undefined header\"",
                             "timer:300",
                         }));
    EXPECT_EQ(instr.nextErrorCalls, 2) << "the third read (number 0) ends the report";
}

TEST(ReportInstrumentError, LongErrorTextsAreShownWholeAndNeverTakenAsAFormat)
{
    CRecordingUi ui;
    CTestApp app;
    CScriptedInstrument& instr = app.Install();
    const std::string longText = "-100,\"%s %d %n " + std::string(240, 'x') + "\"";
    instr.Fail(longText);
    ReportInstrumentError(app.GetInstrument(), SFP_INSTR_ERROR);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0], "Instrument reports error: " + longText);
}

TEST(ReportInstrumentError, TimeOutIsShownWithoutSound)
{
    CRecordingUi ui;
    CTestApp app;
    CScriptedInstrument& instr = app.Install();
    instr.text = "should not be asked";
    ReportInstrumentError(app.GetInstrument(), VI_ERROR_TMO);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"timer:stop", "box:Time Out !", "timer:300"}));
    EXPECT_EQ(instr.lastExplained, 0);
}

TEST(ReportInstrumentError, OtherStatusesShowTheDriversTextOrNothing)
{
    CRecordingUi ui;
    CTestApp app;
    CScriptedInstrument& instr = app.Install();
    instr.text = "VI_ERROR_IO: Could not perform operation because of I/O error.";
    ReportInstrumentError(app.GetInstrument(), ViStatus{-1073807298});
    EXPECT_EQ(ui.events,
              (std::vector<std::string>{"timer:stop", "box:" + instr.text, "timer:300"}));
    EXPECT_EQ(instr.lastExplained, -1073807298);

    ui.events.clear();
    instr.text.clear(); // no text for this status
    ReportInstrumentError(app.GetInstrument(), ViStatus{-5});
    EXPECT_EQ(ui.events, (std::vector<std::string>{"timer:stop", "timer:300"}))
        << "nothing shown, and timer 1 runs again at 300 ms";
}

TEST(ReportInstrumentError, NonLiveInstrumentShowsNothingForAnyOtherStatus)
{
    CRecordingUi ui;
    CSfpAppState app;
    app.AdoptInstrument(std::make_unique<CNonLiveInstrument>());
    ReportInstrumentError(app.GetInstrument(), ViStatus{-1});
    EXPECT_EQ(ui.events, (std::vector<std::string>{"timer:stop", "timer:300"}));
}

TEST(ReportInstrumentError, ADriverThatNeverEmptiesItsQueueCannotHangTheReport)
{
    CRecordingUi ui;
    CTestApp app;
    CScriptedInstrument& instr = app.Install();
    instr.Fail("-350,\"Queue overflow\"");
    instr.endless = true;
    ReportInstrumentError(app.GetInstrument(), SFP_INSTR_ERROR);
    EXPECT_EQ(ui.Boxes().size(), static_cast<std::size_t>(kMaxReportedErrors));
    EXPECT_EQ(ui.events.back(), "timer:300");
}

TEST(ReportInstrumentError, ANullEntryTextIsShownEmpty)
{
    CRecordingUi ui;
    CTestApp app;
    CScriptedInstrument& instr = app.Install();
    instr.Fail("first");
    instr.queue = {{-1, "lost"}};
    instr.nullNext = true;
    ReportInstrumentError(app.GetInstrument(), SFP_INSTR_ERROR);
    EXPECT_EQ(ui.Boxes(), (std::vector<std::string>{"Instrument reports error: first",
                                                    "Instrument reports error: "}));
}

} // namespace
