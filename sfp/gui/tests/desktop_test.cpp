// The windows on an operator's desktop: texts whole at any text size (ctest runs these once
// more with GDK_DPI_SCALE=1.5), the layout growing with the text, and texts that come from
// the instrument's side shown as they came.
#include "about_dlg.h"
#include "app.h"
#include "base/ui_services.h"
#include "dc_canvas.h"
#include "dev_choice_dlg.h"
#include "dialog_builder.h"
#include "gui_test_util.h"
#include "main_frame.h"
#include "message_box.h"
#include "pan1_form.h"
#include "panel/pan1_obj.h"
#include "small_controls.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <string>
#include <vector>

namespace {

// Every static text below w (check box and group box labels are the toolkit's to size)
// needs no more room than it has.
void ExpectTextsWhole(const wxWindow& w, const char* where)
{
    for (const wxWindow* child : w.GetChildren()) {
        if (const auto* text = dynamic_cast<const wxStaticText*>(child)) {
            const wxSize best = text->GetBestSize();
            const wxSize size = text->GetSize();
            EXPECT_TRUE(best.x <= size.x && best.y <= size.y)
                << where << ": \"" << text->GetLabel().utf8_string() << "\" needs " << best.x
                << " x " << best.y << ", has " << size.x << " x " << size.y;
        }
        ExpectTextsWhole(*child, where);
    }
}

// At a larger text size the window grows at least 1.3 times in each direction over its
// size at the default text size.
void ExpectGrownWithTheText(const wxSize& size, const CDialogTemplate& tpl, const char* where)
{
    if (ScreenDpi() < 144) return; // the default text size
    EXPECT_GE(size.x, 1.3 * DluToPixelsX(tpl.cx)) << where;
    EXPECT_GE(size.y, 1.3 * DluToPixelsY(tpl.cy)) << where;
}

class DesktopTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (CMainFrame* frame = theApp().GetMainFrame()) frame->Destroy();
        PumpEvents();
    }
};

TEST_F(DesktopTest, EveryWindowShowsItsTextsWholeAtThisTextSize)
{
    CMainFrame* frame = StartEmulatedProgram();
    ASSERT_NE(frame, nullptr);
    frame->StopTimer1();
    PumpEvents();
    auto* form = dynamic_cast<CPan1Form*>(theApp().GetCurrentPanel()->GetForm());
    ASSERT_NE(form, nullptr);
    ExpectTextsWhole(*form, "panel form");
    EXPECT_EQ(frame->GetClientSize(), form->GetSize());
    ExpectGrownWithTheText(form->GetSize(), PanelFormTemplate(), "panel form");
    // The title band's outermost ring, which its paint leaves alone, shows the dark grey
    // form behind it; the labels on the plate show the plate's light grey.
    EXPECT_EQ(form->TitleLabel().GetBackgroundColour(), wxColour(64, 64, 64));
    EXPECT_EQ(form->ResourceLabel().GetBackgroundColour(), wxColour(192, 192, 192));

    CAboutDlg about(frame);
    ExpectTextsWhole(about, "About");
    ExpectGrownWithTheText(about.GetClientSize(), AboutTemplate(), "About");
    for (wxWindow* child : about.GetChildren()) {
        if (dynamic_cast<wxStaticBitmap*>(child) != nullptr) {
            EXPECT_EQ(child->GetSize(), wxSize(32, 32)) << "the program icon shows whole";
        }
    }

    const std::vector<std::string> names = {"VXI0::24::INSTR", "GPIB-VXI0::24::INSTR"};
    CDevChoiceDlg choice(frame, names);
    choice.TransferDataToWindow();
    ExpectTextsWhole(choice, "Select Instrument");
    wxWindow* list = choice.FindWindow(IDC_DEVICE_LIST);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->GetSize().y, list->GetBestSize().y) << "the chosen name shows whole";
    ExpectGrownWithTheText(choice.GetClientSize(), DevChoiceTemplate(), "Select Instrument");

    CSfpMessageBox box(frame, "Instrument  _init failed!  Creating non live panel.",
                       "MT Q2718 Soft Front Panel", *wxLIGHT_GREY, *wxBLACK);
    ExpectTextsWhole(box, "message box");
}

// An instrument's text is data: an '&' is no mnemonic, and Latin-1 (a degree or micro sign
// as one byte) is read as such instead of emptying the whole box.
TEST_F(DesktopTest, TextsFromTheInstrumentsSideAreShownAsTheyCame)
{
    CMainFrame* frame = StartEmulatedProgram();
    ASSERT_NE(frame, nullptr);
    frame->StopTimer1();
    struct {
        std::string sent, shown;
    } const rows[] = {
        {"Instrument reports error: -200,\"Trigger & arm\"",
         "Instrument reports error: -200,\"Trigger & arm\""},
        {"Instrument reports error: 25 \xB0"
         "C \xB5s",
         "Instrument reports error: 25 \xC2\xB0"
         "C \xC2\xB5s"},
    };
    for (const auto& row : rows) {
        std::string label;
        wxTEST_DIALOG(Ui().MessageBox(row.sent), CExpectMessage(row.shown, [&] {
                          for (wxWindow* w : wxTopLevelWindows) {
                              if (auto* box = dynamic_cast<CSfpMessageBox*>(w))
                                  label = box->GetTextControl()->GetLabelText().utf8_string();
                          }
                      }));
        wxString unwrapped(wxString::FromUTF8(label));
        unwrapped.Replace("\n", " ");
        EXPECT_EQ(unwrapped.utf8_string(), row.shown);
    }

    // The list shows a Latin-1 name read as Latin-1; the choice is the name as VISA gave it.
    const std::vector<std::string> names = {"VXI0::24::INSTR", "TCPIP0::\xB5scope::INSTR"};
    CDevChoiceDlg choice(frame, names);
    choice.TransferDataToWindow();
    auto* list = dynamic_cast<wxChoice*>(choice.FindWindow(IDC_DEVICE_LIST));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetString(1).utf8_string(), "TCPIP0::\xC2\xB5scope::INSTR");
    list->SetSelection(1);
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    choice.GetEventHandler()->ProcessEvent(ok);
    EXPECT_EQ(choice.GetChoiceIndex(), 1);
    EXPECT_EQ(choice.GetChoice(), names[1]);

    // A resource label draws such a name too, rather than nothing.
    wxBitmap bitmap(40, 20);
    wxMemoryDC dc(bitmap);
    CDcCanvas canvas(dc);
    EXPECT_GT(canvas.GetTextExtent("\xB5").cx, 0);
}

} // namespace
