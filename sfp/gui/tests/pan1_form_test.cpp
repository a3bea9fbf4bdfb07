// The panel form as the operator meets it: the real frame and form on the screen, driven
// with the mouse and keyboard where that is what the operator does.
#include "about_dlg.h"
#include "app.h"
#include "gui_test_util.h"
#include "main_frame.h"
#include "pan1_form.h"
#include "panel/pan1_obj.h"
#include "resource_ids.h"
#include "small_controls.h"
#include "support/recording_instrument.h"
#include "xy_display.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class FormTest : public ::testing::Test {
protected:
    /// Starts the program; with a recording instrument when asked.
    void Start(bool recording)
    {
        if (recording) {
            auto instr = std::make_unique<CRecordingInstrument>();
            m_pInstr = instr.get();
            theApp().AdoptInstrument(std::move(instr));
            ASSERT_TRUE(theApp().InitInstance());
            m_frame = theApp().GetMainFrame();
        } else {
            m_frame = StartEmulatedProgram();
        }
        ASSERT_NE(m_frame, nullptr);
        ASSERT_NE(theApp().GetCurrentPanel(), nullptr);
        m_form = dynamic_cast<CPan1Form*>(theApp().GetCurrentPanel()->GetForm());
        ASSERT_NE(m_form, nullptr);
        m_frame->StopTimer1(); // ticks only where a test wants them
        PumpEvents();
    }
    void TearDown() override
    {
        if (m_frame != nullptr && theApp().GetMainFrame() == m_frame) m_frame->Destroy();
        PumpEvents();
    }

    wxTextCtrl* Edit(int id) { return dynamic_cast<wxTextCtrl*>(m_form->FindWindow(id)); }
    wxCheckBox* Check(int id) { return dynamic_cast<wxCheckBox*>(m_form->FindWindow(id)); }
    std::string Text(int id) { return Edit(id)->GetValue().utf8_string(); }
    void Command(int id)
    {
        wxCommandEvent ev(wxEVT_MENU, WxIdOf(id));
        m_frame->GetEventHandler()->ProcessEvent(ev);
    }
    /// Clicks the middle of a control with the real mouse.
    void Click(wxWindow* w)
    {
        wxUIActionSimulator sim;
        sim.MouseMove(w->GetScreenRect().GetPosition() + w->GetSize() / 2);
        PumpEvents();
        sim.MouseClick();
        PumpEvents();
    }
    /// Types into an edit as the operator does: click into it, select all, type.
    void TypeInto(int id, const char* text)
    {
        wxTextCtrl* edit = Edit(id);
        Click(edit);
        edit->SetFocus();
        edit->SelectAll();
        wxUIActionSimulator sim;
        sim.Text(text);
        PumpEvents();
    }
    void Key(int keycode)
    {
        wxUIActionSimulator sim;
        sim.Char(keycode);
        PumpEvents();
    }
    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : m_pInstr->calls)
            n += c.rfind(call, 0) == 0;
        return n;
    }

    CMainFrame* m_frame = nullptr;
    CPan1Form* m_form = nullptr;
    CRecordingInstrument* m_pInstr = nullptr;
};

TEST_F(FormTest, FirstLookOnTheEmulatedInstrument)
{
    Start(false);
    EXPECT_EQ(Text(IDC_SAMPLE_COUNT), "1000");
    EXPECT_EQ(Text(IDC_SAMPLE_PERIOD), "10 ms");
    EXPECT_EQ(Text(IDC_RANGE1), "256 V");
    EXPECT_EQ(Text(IDC_RANGE2), "256 V");
    EXPECT_EQ(Text(IDC_AXIS_MIN), "");
    EXPECT_EQ(Text(IDC_AXIS_MAX), "");
    EXPECT_FALSE(Check(IDC_CH1)->GetValue());
    EXPECT_FALSE(Check(IDC_CH2)->GetValue());
    EXPECT_EQ(m_form->ResourceLabel().GetText(), "Emulated");
    EXPECT_FALSE(m_form->SlotLabel().IsShown());
    EXPECT_FALSE(m_form->FindWindow(1007)->IsShown()) << "no \"Slot:\" caption";
    ASSERT_NE(m_form->StatusLed(), nullptr);
    EXPECT_EQ(m_form->StatusLed()->GetLampColor(), MakeRgb(64, 64, 64));
    EXPECT_EQ(m_form->TitleLabel().GetLook().GetBevel1(), GetStdColor(STD_BTN_HIGHLIGHT))
        << "raised title band";
    EXPECT_TRUE(m_form->FindWindow(1080)->IsShown());
    EXPECT_EQ(m_frame->GetClientSize(), m_form->GetSize())
        << "the main window's client area fits the form";
    EXPECT_EQ(m_form->GetSize(), wxSize(542, 384));
    EXPECT_EQ(m_form->GetPosition(), wxPoint(0, 0));
}

TEST_F(FormTest, ControlsStandAtTheirTemplatePlacesInTabOrder)
{
    Start(false);
    std::vector<int> ids;
    for (wxWindow* child : m_form->GetChildren()) {
        if (child->GetId() >= 1000 && child->GetId() < 20000) ids.push_back(child->GetId());
    }
    EXPECT_EQ(ids, (std::vector<int>{1000, 1006, 1002, 1001, 1007, 1010, 1011, 1004, 1044, 1080,
                                     10001, 10002, 1094, 1095, 1099, 1100, 1101, 1102}));
    EXPECT_EQ(m_form->FindWindow(1044)->GetRect(), wxRect(60, 106, 300, 228))
        << "display at (40, 65) 200 x 140";
    EXPECT_EQ(m_form->FindWindow(1080)->GetRect(), wxRect(173, 341, 98, 23));
    EXPECT_EQ(m_form->FindWindow(1099)->GetRect(), wxRect(458, 106, 60, 23));
    EXPECT_EQ(m_form->FindWindow(1004)->GetRect(), wxRect(480, 76, 24, 20));
    EXPECT_TRUE(Edit(IDC_AXIS_MIN)->HasFlag(wxTE_READONLY));
    EXPECT_FALSE(Edit(IDC_SAMPLE_COUNT)->HasFlag(wxTE_READONLY));
    EXPECT_EQ(Check(IDC_CH1)->GetForegroundColour(), wxColour(255, 255, 0));
    EXPECT_EQ(Check(IDC_CH2)->GetForegroundColour(), wxColour(0, 255, 255));
}

TEST_F(FormTest, EnterAppliesTheFocusedSettingAndShowsTheInstrumentsValue)
{
    Start(true);
    m_pInstr->bStoreSettings = true;
    m_pInstr->calls.clear();
    TypeInto(IDC_SAMPLE_PERIOD, "5 us");
    Key(WXK_RETURN);
    EXPECT_EQ(m_pInstr->calls,
              (std::vector<std::string>{"SetSamplePeriod(5e-06)", "GetSamplePeriod()"}));
    EXPECT_DOUBLE_EQ(m_pInstr->period, 5e-6);
    EXPECT_EQ(Text(IDC_SAMPLE_PERIOD), "5 us");
    EXPECT_EQ(wxGetTopLevelParent(m_form), m_frame);
    EXPECT_TRUE(m_form->IsShown()) << "the form is not closed";

    m_pInstr->calls.clear();
    TypeInto(IDC_SAMPLE_COUNT, "50000");
    Key(WXK_RETURN);
    EXPECT_EQ(m_pInstr->calls,
              (std::vector<std::string>{"SetSampleCount(50000)", "GetSampleCount()"}));
    EXPECT_EQ(Text(IDC_SAMPLE_COUNT), "50000") << "Enter does not clamp";
}

TEST_F(FormTest, EscapeLeavesTheFormAsItIs)
{
    Start(true);
    m_pInstr->calls.clear();
    TypeInto(IDC_RANGE1, "3 V");
    Key(WXK_ESCAPE);
    EXPECT_TRUE(m_pInstr->calls.empty());
    EXPECT_EQ(Text(IDC_RANGE1), "3 V");
    EXPECT_TRUE(m_form->IsShown());
    EXPECT_EQ(theApp().GetCurrentPanel()->GetForm(), m_form);
}

TEST_F(FormTest, TakeReadingWithNoChannelCallsNoInstrumentOperation)
{
    Start(true);
    m_pInstr->calls.clear();
    Click(m_form->FindWindow(1080));
    EXPECT_TRUE(m_pInstr->calls.empty());
    EXPECT_EQ(Text(IDC_AXIS_MAX), "");
}

TEST_F(FormTest, OneChannelReadingLabelsTheAxisAndDrawsTraceOne)
{
    Start(false);
    Click(Check(IDC_CH1));
    ASSERT_TRUE(Check(IDC_CH1)->GetValue());
    Click(m_form->FindWindow(1080));
    EXPECT_EQ(Text(IDC_AXIS_MIN), "-256 V");
    EXPECT_EQ(Text(IDC_AXIS_MAX), "256 V");
    const CXYDisplayModel& model = m_form->Display().GetModel();
    EXPECT_EQ(model.Slot(0).nTraceState, XY_TRACE_INT16);
    EXPECT_EQ(model.Slot(0).nTraceCount, 1000);
    EXPECT_LT(model.Slot(1).nTraceState, 0) << "trace 2 hidden";
    EXPECT_EQ(model.Slot(0).pTraceInt16[250], 32766) << "the emulated sine, unscaled";
}

TEST_F(FormTest, ClickingTheDisplayTakesAReading)
{
    Start(true);
    m_form->Logic().m_bCh2 = 1;
    m_form->ExchangeToControls();
    m_pInstr->calls.clear();
    Click(&m_form->Display());
    EXPECT_EQ(Count("Fetch("), 1);
}

TEST_F(FormTest, ADoubleClickOnTheDisplayTakesTwoReadings)
{
    Start(true);
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    wxUIActionSimulator sim;
    sim.MouseMove(m_form->Display().GetScreenRect().GetPosition() +
                  m_form->Display().GetSize() / 2);
    PumpEvents();
    m_pInstr->calls.clear();
    sim.MouseDblClick();
    PumpEvents();
    EXPECT_EQ(Count("Fetch("), 2) << "the first click, then the double-click";
}

TEST_F(FormTest, SpaceOnTheFocusedDisplayTakesOneReading)
{
    Start(true);
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    Click(&m_form->Display());
    ASSERT_EQ(wxWindow::FindFocus(), &m_form->Display());
    m_pInstr->calls.clear();
    Key(WXK_SPACE);
    EXPECT_EQ(Count("Fetch("), 1);
}

TEST_F(FormTest, BothChannelsOnTheLargerRangeAndTheCountClamped)
{
    Start(true);
    m_pInstr->range[1] = 4.0;
    m_pInstr->range[2] = 1.0;
    m_pInstr->fill[1] = 1000;
    m_pInstr->fill[2] = 32767;
    Click(Check(IDC_CH1));
    Click(Check(IDC_CH2));
    TypeInto(IDC_RANGE1, "4 V");
    TypeInto(IDC_RANGE2, "1 V");
    TypeInto(IDC_SAMPLE_COUNT, "50000");
    m_pInstr->calls.clear();
    Click(m_form->FindWindow(1080));
    EXPECT_EQ(m_pInstr->calls, (std::vector<std::string>{
                                   "SetRange(1,4)", "SetRange(2,1)", "GetRange(1)", "GetRange(2)",
                                   "SetSampleCount(20000)", "SetSamplePeriod(0.01)", "Initiate()",
                                   "Fetch(20000,ch1,ch2)"}));
    EXPECT_EQ(Text(IDC_AXIS_MIN), "-4 V");
    EXPECT_EQ(Text(IDC_AXIS_MAX), "4 V");
    EXPECT_EQ(Text(IDC_SAMPLE_COUNT), "20000");
    const CXYDisplayModel& model = m_form->Display().GetModel();
    ASSERT_EQ(model.Slot(1).nTraceCount, 20000);
    EXPECT_EQ(model.Slot(1).pTraceInt16[0], 8191) << "channel 2 scaled by 1 V / 4 V";
    EXPECT_EQ(model.Slot(0).pTraceInt16[0], 1000);
}

TEST_F(FormTest, AutoUpdateTakesReadingsOnlyWhileChecked)
{
    Start(true);
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    m_frame->StartTimer1(kTimerPeriodMs);
    const auto waitForTicks = [&](int ms) {
        wxStopWatch watch;
        while (watch.Time() < ms) {
            wxYield();
            wxMilliSleep(5);
        }
    };
    m_pInstr->calls.clear();
    waitForTicks(700);
    EXPECT_EQ(Count("Fetch("), 0) << "Auto Update off: ticks take no reading";
    Command(ID_AUTO_UPDATE);
    EXPECT_TRUE(m_frame->GetMenuBar()->IsChecked(WxIdOf(ID_AUTO_UPDATE)));
    wxStopWatch watch;
    while (Count("Fetch(") < 2 && watch.Time() < 5000) {
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_GE(Count("Fetch("), 2);
    Command(ID_AUTO_UPDATE);
    EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(WxIdOf(ID_AUTO_UPDATE)));
    const int fetches = Count("Fetch(");
    waitForTicks(700);
    EXPECT_EQ(Count("Fetch("), fetches) << "unchecked: no more readings";
}

TEST_F(FormTest, ResetSwitchesAutoUpdateOffShowsTheMessageAndRefreshes)
{
    Start(false);
    Command(ID_AUTO_UPDATE);
    Edit(IDC_SAMPLE_COUNT)->ChangeValue("7");
    wxTEST_DIALOG(Command(ID_RESET), CExpectMessage("This is my NON LIVE RESET", [] {
                      EXPECT_FALSE(theApp().IsAutoUpdate()) << "off before the reset";
                  }));
    EXPECT_FALSE(theApp().IsAutoUpdate());
    EXPECT_FALSE(m_frame->GetMenuBar()->IsChecked(WxIdOf(ID_AUTO_UPDATE)));
    EXPECT_EQ(Text(IDC_SAMPLE_COUNT), "1000") << "refreshed after the reset";
}

TEST_F(FormTest, SelfTestShowsItsTextAndRefreshes)
{
    Start(false);
    Edit(IDC_SAMPLE_PERIOD)->ChangeValue("1 s");
    wxTEST_DIALOG(Command(ID_SELF_TEST), CExpectMessage("Self Test Passed"));
    EXPECT_EQ(Text(IDC_SAMPLE_PERIOD), "10 ms");
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(FormTest, AFailingSelfTestRestoresTheCursorAndIsReported)
{
    Start(true);
    m_pInstr->failAt = "SelfTest";
    m_pInstr->failStatus = VI_ERROR_TMO;
    wxTEST_DIALOG(Command(ID_SELF_TEST),
                  CExpectMessage("Time Out !", [] { EXPECT_FALSE(wxIsBusy()); }));
    EXPECT_EQ(m_pInstr->calls.back(), "GetRange(2)") << "the panel is refreshed afterwards";
}

class CExpectAbout : public wxExpectModalBase<CAboutDlg, CExpectAbout> {
protected:
    int OnInvoked(CAboutDlg* dlg) const override
    {
        EXPECT_EQ(dlg->GetTitle().utf8_string(), "About mtq2718 Soft front panel");
        EXPECT_EQ(dlg->GetParent(), theApp().GetMainFrame());
        std::vector<std::string> texts;
        for (wxWindow* w : dlg->GetChildren()) {
            if (auto* t = dynamic_cast<wxStaticText*>(w))
                texts.push_back(t->GetLabel().utf8_string());
        }
        EXPECT_EQ(texts.size(), 6u);
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "Plug Play Driver revison required: A.01.00 or greater"),
                  texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "VERSION: A.01.00"), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "VISA version required: 1.0 or greater"),
                  texts.end());
        EXPECT_NE(dlg->FindWindow(wxID_OK), nullptr);
        return wxID_OK;
    }
};

TEST_F(FormTest, AboutOpensModally)
{
    Start(false);
    wxTEST_DIALOG(Command(ID_ABOUT), CExpectAbout());
}

TEST_F(FormTest, HelpContentsOpensTheOperatorsGuide)
{
    Start(false);
    ASSERT_TRUE(wxFileExists(CMainFrame::HelpFilePath()))
        << CMainFrame::HelpFilePath().utf8_string();
    Command(ID_HELP_CONTENTS);
    PumpEvents();
    ASSERT_NE(m_frame->GetHelp(), nullptr);
    wxHtmlHelpFrame* helpFrame = m_frame->GetHelp()->GetFrame();
    ASSERT_NE(helpFrame, nullptr);
    EXPECT_TRUE(helpFrame->IsShown());
    const wxHtmlHelpData* data = m_frame->GetHelp()->GetHelpWindow()->GetData();
    ASSERT_GE(data->GetContentsArray().size(), 5u);
    EXPECT_EQ(data->GetContentsArray()[0].name.utf8_string(), "MT Q2718 Soft Front Panel");
    // Escape closes the guide's window, as it closes the program's other windows.
    wxWeakRef<wxHtmlHelpFrame> open(helpFrame);
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(helpFrame);
    helpFrame->GetEventHandler()->ProcessEvent(escape);
    PumpEvents();
    EXPECT_TRUE(!open || !open->IsShown()) << "Escape closes the help window";
}

// Operators press F1 for help: in the main window it does what Help > Help Contents does,
// with the focus in the form, where the keys of the panel's settings go.
TEST_F(FormTest, F1OpensTheGuideAsHelpContentsDoes)
{
    Start(false);
    m_frame->Raise();
    Edit(IDC_SAMPLE_COUNT)->SetFocus();
    PumpEvents();
    Key(WXK_F1);
    ASSERT_NE(m_frame->GetHelp(), nullptr) << "F1 gave no help";
    wxHtmlHelpFrame* helpFrame = m_frame->GetHelp()->GetFrame();
    ASSERT_NE(helpFrame, nullptr);
    EXPECT_TRUE(helpFrame->IsShown());
    helpFrame->Close();
    PumpEvents();
}

// Without its book (or with a file that is not the guide), Help Contents says so in one
// of the program's boxes, naming the file, and leaves no help window behind.
TEST_F(FormTest, HelpWithoutItsBookSaysSoAndLeavesNoWindow)
{
    Start(false);
    EXPECT_EQ(wxTheApp->GetAppDisplayName().utf8_string(), "MT Q2718 Soft Front Panel");
    const wxString garbage = wxFileName::CreateTempFileName("sfp-help");
    {
        wxFile f(garbage, wxFile::write);
        f.Write("this is no help book");
    }
    for (const wxString& path : {wxString("/nonexistent/mtq2718.hlp"), garbage}) {
        m_frame->SetHelpFile(path);
        const std::size_t windows = wxTopLevelWindows.size();
        wxTEST_DIALOG(Command(ID_HELP_CONTENTS),
                      CExpectMessage("Cannot open the help file " + path.utf8_string() + "."));
        PumpEvents();
        EXPECT_EQ(m_frame->GetHelp(), nullptr) << path.utf8_string();
        EXPECT_EQ(wxTopLevelWindows.size(), windows) << "no empty help frame left open";
        for (wxWindow* w : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<wxHtmlHelpFrame*>(w), nullptr) << path.utf8_string();
    }
    wxRemoveFile(garbage);
    // The book back in its place: the next Help Contents opens it.
    m_frame->SetHelpFile(CMainFrame::HelpFilePath());
    Command(ID_HELP_CONTENTS);
    PumpEvents();
    ASSERT_NE(m_frame->GetHelp(), nullptr);
    m_frame->GetHelp()->GetFrame()->Close();
    PumpEvents();
}

TEST_F(FormTest, ShowingTheMainPanelAgainReplacesTheFormAndKeepsTheBuffers)
{
    Start(true);
    m_form->Logic().m_bCh1 = 1;
    m_form->ExchangeToControls();
    m_form->TakeReading();
    auto* panel = static_cast<CPan1Obj*>(theApp().GetCurrentPanel());
    std::int16_t* buffer = panel->GetSampleBuffer(1);
    ASSERT_NE(buffer, nullptr);
    Edit(IDC_SAMPLE_COUNT)->ChangeValue("old form");
    Command(ID_SHOW_MAIN_PANEL);
    PumpEvents();
    auto* second = dynamic_cast<CPan1Form*>(panel->GetForm());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Logic().m_strCount, "1000") << "a new form, freshly initialised";
    EXPECT_FALSE(dynamic_cast<wxCheckBox*>(second->FindWindow(IDC_CH1))->GetValue());
    EXPECT_EQ(panel->GetSampleBuffer(1), buffer);
    m_form = second;
    int forms = 0;
    for (wxWindow* w : m_frame->GetChildren())
        forms += dynamic_cast<CPan1Form*>(w) != nullptr && !w->IsBeingDeleted();
    EXPECT_EQ(forms, 1);
}

} // namespace
