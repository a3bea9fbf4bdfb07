// The measurements window as an operator uses it, on the simulated digitizer's pulses of
// known timing: opened from the display's menu beside the panel, following the readings of
// Auto Update without taking the focus, copied and saved, closed with Escape.
#include "app.h"
#include "display_menu.h"
#include "gui_test_util.h"
#include "instrument/connection.h"
#include "main_frame.h"
#include "measure_window.h"
#include "pan1_form.h"
#include "panel/pan1_obj.h"
#include "panel/units.h"
#include "resource_ids.h"
#include "support/scratch_files.h"
#include "xy_display.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The save dialog: the operator names path.
class CSaveAs : public wxExpectModalBase<wxFileDialog, CSaveAs> {
public:
    explicit CSaveAs(std::string path) : m_path(std::move(path)) {}

protected:
    int OnInvoked(wxFileDialog* dlg) const override
    {
        EXPECT_EQ(dlg->GetMessage().utf8_string(), "Save as CSV");
        dlg->SetPath(wxString::FromUTF8(m_path));
        return wxID_OK;
    }

private:
    std::string m_path;
};

// The cells of the row that starts with name.
std::vector<std::string> Row(const CTextGrid& grid, const std::string& name,
                             const std::string& channel = "")
{
    for (const std::vector<std::string>& row : grid.rows) {
        if (!row.empty() && row[0] == name && (channel.empty() || row[1] == channel)) return row;
    }
    ADD_FAILURE() << "no row " << name << " " << channel;
    return std::vector<std::string>(grid.headers.size());
}

std::string ClipboardText()
{
    wxTextDataObject data;
    if (!wxTheClipboard->Open()) return {};
    wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    return data.GetText().utf8_string();
}

class MeasureWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (CMainFrame* frame = theApp().GetMainFrame()) frame->Destroy();
        PumpEvents();
    }

    CScratchFolder m_scratch{"sfp-measure"};
};

TEST_F(MeasureWindowTest, OpensFromTheMenuFollowsAutoUpdateWithoutTheFocusAndClosesWithEscape)
{
    wxUnsetEnv(kVisaLibraryVariable);
    wxSetEnv("SIMVISA_CONFIG", wxString(SFP_SIMVISA_EXAMPLES) + "/pulses.yaml");
    theApp().SetCommandLine("");
    ASSERT_TRUE(theApp().InitInstance());
    CMainFrame* frame = theApp().GetMainFrame();
    auto* form = dynamic_cast<CPan1Form*>(theApp().GetCurrentPanel()->GetForm());
    ASSERT_NE(form, nullptr);
    frame->StopTimer1();
    form->Logic().m_bCh1 = 1;
    form->Logic().m_bCh2 = 1;
    form->ExchangeToControls();
    form->TakeReading();
    CXYDisplay& display = form->Display();
    display.SetFocus();
    ASSERT_TRUE(PumpEventsUntil([&] { return frame->IsActive(); }));
    const wxSize panelSize = frame->GetClientSize();

    // A right-click on the display; the operator picks Measurements from its menu.
    std::vector<std::string> items;
    form->DisplayMenu().SetPresenter([&](wxMenu& menu, const wxPoint&) {
        for (const wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator()) items.push_back(item->GetItemLabel().utf8_string());
        wxCommandEvent choice(wxEVT_MENU, WxIdOf(ID_MEASUREMENTS));
        form->GetEventHandler()->ProcessEvent(choice);
    });
    wxUIActionSimulator sim;
    sim.MouseMove(display.GetScreenRect().GetPosition() + wxPoint(40, 30));
    PumpEvents();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    // A loaded machine delivers the X server's clicks and keys late: wait for what they do.
    ASSERT_TRUE(PumpEventsUntil([&] { return form->DisplayMenu().Measurements() != nullptr; }));
    EXPECT_EQ(items.back(), "&Measurements");
    CMeasureWindow* window = form->DisplayMenu().Measurements();
    ASSERT_TRUE(PumpEventsUntil([&] { return window->IsShownOnScreen(); }));
    EXPECT_FALSE(window->GetScreenRect().Intersects(frame->GetScreenRect())) << "beside the panel";
    EXPECT_EQ(wxWindow::FindFocus(), &display) << "the panel keeps the focus";
    const std::uint64_t before = form->Logic().LastReading().Serial();
    sim.Char(WXK_SPACE);
    EXPECT_TRUE(PumpEventsUntil([&] { return form->Logic().LastReading().Serial() == before + 1; }))
        << "Space still clicks the display";
    EXPECT_EQ(frame->GetClientSize(), panelSize) << "the panel keeps its size";

    // Both channels measured from the samples: 1 kHz squares, high a quarter and half
    // of each period, channel 2 later by its slower edges' half.
    const auto Near = [](const std::string& text, int kind, double want, double tolerance) {
        const double got = ParseUnitValue(text.c_str(), kind);
        return got > want - tolerance && got < want + tolerance;
    };
    CTextGrid values = window->Shown(CMeasureWindow::PAGE_VALUES);
    EXPECT_EQ(values.headers,
              (std::vector<std::string>{"Measurement", "Ch. 1", "Ch. 2", "Ch. 1-2"}));
    const std::vector<std::string> frequency = Row(values, "frequency");
    EXPECT_TRUE(Near(frequency[1], UNIT_FREQUENCY, 1000.0, 1.0)) << frequency[1];
    EXPECT_TRUE(Near(frequency[2], UNIT_FREQUENCY, 1000.0, 1.0)) << frequency[2];
    EXPECT_EQ(frequency[3], "") << "no value between the channels";
    const std::vector<std::string> duty = Row(values, "duty");
    EXPECT_TRUE(Near(duty[1], -1, 25.0, 0.5) && duty[1].ends_with(" %")) << duty[1];
    EXPECT_TRUE(Near(duty[2], -1, 50.0, 0.5) && duty[2].ends_with(" %")) << duty[2];
    const std::vector<std::string> delay = Row(values, "delay");
    EXPECT_EQ(delay[1], "");
    EXPECT_TRUE(delay[3].ends_with("s")) << delay[3];

    // The cursors' readout follows them as the operator turns them on.
    EXPECT_EQ(Row(window->Shown(CMeasureWindow::PAGE_CURSORS), "t1")[1],
              "the time cursors are off");
    display.ShowTimeCursors(true);
    PumpEvents();
    const CTextGrid cursors = window->Shown(CMeasureWindow::PAGE_CURSORS);
    EXPECT_TRUE(Row(cursors, "t1")[1].ends_with("s")) << Row(cursors, "t1")[1];
    EXPECT_TRUE(Row(cursors, "Ch. 1 at t1")[1].ends_with("V")) << Row(cursors, "Ch. 1 at t1")[1];
    display.HideCursors();
    PumpEvents();

    // Show levels draws over the trace only while it is on.
    const wxImage plain = display.Picture().ConvertToImage();
    window->ShowLevels(true);
    ASSERT_NE(display.GetLevelsOverlay(), nullptr);
    EXPECT_EQ(display.GetLevelsOverlay()->traces.size(), 2u);
    const wxImage levels = display.Picture().ConvertToImage();
    EXPECT_FALSE(std::equal(plain.GetData(),
                            plain.GetData() + 3 * plain.GetWidth() * plain.GetHeight(),
                            levels.GetData()));
    window->ShowLevels(false);
    const wxImage again = display.Picture().ConvertToImage();
    EXPECT_TRUE(std::equal(plain.GetData(),
                           plain.GetData() + 3 * plain.GetWidth() * plain.GetHeight(),
                           again.GetData()))
        << "the display's own pixels once the levels are off";
    window->ShowLevels(true);

    // Auto Update: readings every 300 ms come in; the panel keeps the focus throughout.
    wxCommandEvent autoUpdate(wxEVT_MENU, WxIdOf(ID_AUTO_UPDATE));
    frame->GetEventHandler()->ProcessEvent(autoUpdate);
    frame->StartTimer1(300);
    ASSERT_TRUE(PumpEventsUntil([&] {
        return std::stoi(
                   Row(window->Shown(CMeasureWindow::PAGE_STATISTICS), "frequency", "1")[7]) >= 4;
    })) << "the first reading, Space's and two of Auto Update";
    frame->GetEventHandler()->ProcessEvent(autoUpdate);
    frame->StopTimer1();
    PumpEvents();
    EXPECT_EQ(wxWindow::FindFocus(), &display)
        << "the focus stays on the panel, not on "
        << (wxWindow::FindFocus() ? wxString(wxWindow::FindFocus()->GetClassInfo()->GetClassName())
                                  : wxString("nothing"))
               .utf8_string();
    EXPECT_TRUE(frame->IsActive());
    EXPECT_FALSE(window->IsActive());

    // Copy: the page in view, as it stands, for a spreadsheet.
    window->CopyTable();
    const std::string copied = ClipboardText();
    EXPECT_EQ(copied, GridAsTabText(window->Shown(window->CurrentPage())));
    EXPECT_TRUE(copied.starts_with("Measurement\tCh. 1\tCh. 2\tCh. 1-2\n")) << copied;

    // Save as CSV: plain SI numbers, the statistics of the three readings.
    const std::string path = (m_scratch.Path() / "m.csv").string();
    wxTEST_DIALOG(window->SaveCsv(), CSaveAs(path));
    const std::string csv = ReadWholeFile(path);
    EXPECT_EQ(csv, window->Sheet().Csv());
    EXPECT_TRUE(csv.starts_with("channel,measurement,value,unit,min,max,mean,stddev,count,note\n"))
        << csv;
    EXPECT_NE(csv.find("\n1,frequency,1000"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",Hz,"), std::string::npos);

    // Escape where the operator works in the window closes it; the levels go with it.
    window->Raise();
    window->SetFocus();
    ASSERT_TRUE(PumpEventsUntil([&] { return window->IsActive(); }));
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(PumpEventsUntil([&] { return form->DisplayMenu().Measurements() == nullptr; }));
    EXPECT_EQ(display.GetLevelsOverlay(), nullptr);
}

} // namespace
