#include "app.h"
#include "gui_test_util.h"
#include "instrument/report_error.h"
#include "main_frame.h"
#include "resource_ids.h"

#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

class CTracedPanel : public CPanel {
public:
    explicit CTracedPanel(const char* name, std::function<void()> onTick = {})
        : CPanel(name), m_onTick(std::move(onTick))
    {
    }
    ~CTracedPanel() override { g_log.push_back("delete " + GetName()); }
    void OnTimerTick() override
    {
        g_log.push_back("tick " + GetName());
        if (m_onTick) m_onTick();
    }

private:
    std::function<void()> m_onTick;
};

class CTracedInstrument : public CInstrument {
public:
    ~CTracedInstrument() override { g_log.push_back("delete instrument"); }
};

void SendCommand(wxWindow* w, int id)
{
    wxCommandEvent ev(wxEVT_MENU, WxIdOf(id));
    ev.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(ev);
}

void SendTick(CMainFrame* frame)
{
    wxTimerEvent ev(frame->GetTimer());
    frame->GetEventHandler()->ProcessEvent(ev);
}

CMainFrame* StartProgram() { return StartEmulatedProgram(); }

TEST(MainFrame, IsCreatedHiddenCentredAndFixedWithItsTitleAndMenu)
{
    auto* frame = new CMainFrame();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(frame->GetSize(), wxSize(402, 404));
    EXPECT_EQ(frame->GetPosition(), CMainFrame::CentredPosition(wxGetDisplaySize()));
    EXPECT_EQ(frame->GetTitle().utf8_string(), "MT Q2718 2 Channel Digitizer");
    EXPECT_TRUE(frame->HasFlag(wxCAPTION));
    EXPECT_TRUE(frame->HasFlag(wxSYSTEM_MENU));
    EXPECT_TRUE(frame->HasFlag(wxMINIMIZE_BOX));
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
    EXPECT_EQ(frame->GetMinSize(), frame->GetMaxSize());
    EXPECT_EQ(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetToolBar(), nullptr);

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0).utf8_string(), "&System");
    EXPECT_EQ(bar->GetMenuLabel(1).utf8_string(), "&Help");
    std::vector<std::string> items;
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            items.push_back(item->IsSeparator() ? "-"
                                                : std::to_string(CommandOf(item->GetId())) + " " +
                                                      item->GetItemLabel().utf8_string());
        }
    }
    EXPECT_EQ(items, (std::vector<std::string>{"32773 &Auto Update", "32774 &Reset",
                                               "32771 Self &Test", "-", "32779 &Exit",
                                               "32775 &Help Contents", "-", "32776 &About..."}));
    frame->Destroy();
    PumpEvents();
}

TEST(MainFrame, CentresWithIntegerDivision)
{
    EXPECT_EQ(CMainFrame::CentredPosition(wxSize(1280, 1024)), wxPoint(439, 310));
    EXPECT_EQ(CMainFrame::CentredPosition(wxSize(1025, 769)), wxPoint(311, 182));
}

TEST(Startup, WithNoInstrumentTheProgramComesUpOnTheEmulatedOne)
{
    CMainFrame* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(wxTheApp->GetTopWindow(), frame);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(theApp().GetResourceName(), "Emulated");
    EXPECT_EQ(theApp().GetSlot(), -1);
    EXPECT_EQ(theApp().GetStatusColor(), MakeRgb(64, 64, 64));
    ASSERT_NE(theApp().GetInstrument(), nullptr);
    EXPECT_FALSE(theApp().GetInstrument()->IsLive());
    EXPECT_TRUE(frame->GetTimer().IsRunning());
    EXPECT_EQ(frame->GetTimer().GetInterval(), 300);
    EXPECT_EQ(frame->GetTimer().GetId(), 1);
    EXPECT_FALSE(wxIsBusy()) << "every wait cursor is restored";
    EXPECT_EQ(theApp().GetDialogBkColor(), MakeRgb(192, 192, 192));
    EXPECT_EQ(theApp().GetDialogTextColor(), MakeRgb(0, 0, 0));
    frame->Destroy();
    PumpEvents();
}

TEST(Timer, TicksReachEveryPanelInOrderAndANestedTickIsDropped)
{
    CMainFrame* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    frame->StopTimer1(); // ticks by hand first
    g_log.clear();
    auto& panels = theApp().GetPanelList();
    panels.AddTail(std::make_unique<CTracedPanel>("A", [frame] { SendTick(frame); }));
    panels.AddTail(std::make_unique<CTracedPanel>("B"));
    SendTick(frame);
    EXPECT_EQ(g_log, (std::vector<std::string>{"tick A", "tick B"}));

    // The real timer 1 keeps delivering ticks every 300 ms.
    g_log.clear();
    frame->StartTimer1(kTimerPeriodMs);
    wxStopWatch watch;
    while (g_log.size() < 4 && watch.Time() < 5000) {
        wxYield();
        wxMilliSleep(10);
    }
    EXPECT_GE(g_log.size(), 4u);
    EXPECT_GE(watch.Time(), 300) << "two ticks cannot come sooner than one period apart";
    frame->Destroy();
    PumpEvents();
}

TEST(Commands, AutoUpdateTogglesItsCheckMark)
{
    CMainFrame* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_FALSE(bar->IsChecked(WxIdOf(ID_AUTO_UPDATE)));
    SendCommand(frame, ID_AUTO_UPDATE);
    EXPECT_TRUE(theApp().IsAutoUpdate());
    EXPECT_TRUE(bar->IsChecked(WxIdOf(ID_AUTO_UPDATE)));
    SendCommand(frame, ID_AUTO_UPDATE);
    EXPECT_FALSE(theApp().IsAutoUpdate());
    EXPECT_FALSE(bar->IsChecked(WxIdOf(ID_AUTO_UPDATE)));
    frame->Destroy();
    PumpEvents();
}

class ExitTest : public ::testing::TestWithParam<bool> {};

TEST_P(ExitTest, ReleasesThePanelsBeforeTheInstrumentExactlyOnce)
{
    CMainFrame* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    g_log.clear();
    theApp().AdoptInstrument(std::make_unique<CTracedInstrument>());
    theApp().GetPanelList().AddTail(std::make_unique<CTracedPanel>("Main Panel"));
    theApp().GetPanelList().AddTail(std::make_unique<CTracedPanel>("Second"));
    if (GetParam()) {
        SendCommand(frame, ID_APP_EXIT);
    } else {
        frame->Close(); // the system menu's close: the same as Exit, no prompt
    }
    PumpEvents();
    EXPECT_EQ(g_log, (std::vector<std::string>{"delete Main Panel", "delete Second",
                                               "delete instrument"}));
    EXPECT_EQ(theApp().GetMainFrame(), nullptr);
    EXPECT_EQ(theApp().GetInstrument(), nullptr);
    EXPECT_TRUE(theApp().GetPanelList().IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(ExitOrClose, ExitTest, ::testing::Values(true, false));

TEST(Messages, TheEmulatedResetIsAMessageBoxCaptionedWithTheApplicationTitle)
{
    CMainFrame* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    wxTEST_DIALOG(theApp().GetInstrument()->Reset(), CExpectMessage("This is my NON LIVE RESET"));
    frame->Destroy();
    PumpEvents();
}

TEST(Messages, AnErrorReportStopsTimerOneWhileItsBoxesAreUp)
{
    CMainFrame* frame = StartProgram();
    ASSERT_NE(frame, nullptr);
    const auto timerStopped = [frame] { EXPECT_FALSE(frame->GetTimer().IsRunning()); };
    wxTEST_DIALOG(ReportInstrumentError(theApp().GetInstrument(), VI_ERROR_TMO),
                  CExpectMessage("Time Out !", timerStopped));
    EXPECT_TRUE(frame->GetTimer().IsRunning());
    EXPECT_EQ(frame->GetTimer().GetInterval(), 300);

    class CQueueInstrument : public CInstrument {
    public:
        CQueueInstrument() { m_strErrorText = "-222,\"Data out of range\""; }
        const char* NextError(std::int32_t* pErrNum) override
        {
            *pErrNum = m_nLeft > 0 ? -350 : 0;
            SetMessageText(m_nLeft-- > 0 ? "-350,\"Queue overflow\"" : "0,\"No error\"");
            return m_szMessage;
        }

    private:
        int m_nLeft = 1;
    };
    theApp().AdoptInstrument(std::make_unique<CQueueInstrument>());
    wxTEST_DIALOG(
        ReportInstrumentError(theApp().GetInstrument(), SFP_INSTR_ERROR),
        CExpectMessage("Instrument reports error: -222,\"Data out of range\"", timerStopped),
        CExpectMessage("Instrument reports error: -350,\"Queue overflow\"", timerStopped));
    EXPECT_TRUE(frame->GetTimer().IsRunning());
    frame->Destroy();
    PumpEvents();
}

} // namespace
