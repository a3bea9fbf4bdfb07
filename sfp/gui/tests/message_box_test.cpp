// The program's message box on the screen: its look, its one answer, where it stands.
#include "message_box.h"

#include "gui_test_util.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>

namespace {

const wxColour GREY192(192, 192, 192);
const wxString TITLE = "MT Q2718 Soft Front Panel";

// Shows box modally and, once it is up, runs answer (which should end it). A box that is
// still up after five seconds is ended with Cancel, so a broken answer fails the test
// instead of hanging it.
int RunModal(CSfpMessageBox& box, std::function<void()> answer)
{
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (box.IsModal()) box.EndModal(wxID_CANCEL);
    });
    guard.StartOnce(5000);
    box.CallAfter([&] {
        PumpEvents();
        answer();
    });
    return box.ShowModal();
}

void PressKey(CSfpMessageBox& box, int key)
{
    // Without a window manager the keyboard follows the pointer.
    wxUIActionSimulator sim;
    sim.MouseMove(box.GetScreenRect().GetPosition() + wxPoint(10, 10));
    PumpEvents();
    box.GetOkButton()->SetFocus();
    PumpEvents();
    sim.Char(key);
    PumpEvents();
}

} // namespace

TEST(MessageBox, BlackTextOnLightGreyWithOnlyAnOkButtonAndNoIcon)
{
    CSfpMessageBox box(nullptr, "Time Out !", TITLE, GREY192, *wxBLACK);
    int paints = 0;
    box.Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    box.Show();
    ASSERT_TRUE(PumpEventsUntil([&] { return paints > 0; })) << "never painted";
    PumpEvents();
    EXPECT_EQ(box.GetTitle(), TITLE);
    EXPECT_EQ(box.GetBackgroundColour(), GREY192);
    EXPECT_EQ(box.GetTextControl()->GetForegroundColour(), *wxBLACK);
    EXPECT_EQ(box.GetTextControl()->GetLabel(), "Time Out !");
    int buttons = 0, pictures = 0;
    for (wxWindow* child : box.GetChildren()) {
        buttons += dynamic_cast<wxButton*>(child) != nullptr;
        pictures += dynamic_cast<wxStaticBitmap*>(child) != nullptr;
    }
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(pictures, 0) << "no icon";
    EXPECT_EQ(box.GetOkButton()->GetId(), wxID_OK);
    EXPECT_EQ(box.GetOkButton()->GetLabel(), "OK");

    // On the screen: the box's face is grey 192 beside the text.
    const wxPoint corner = box.ClientToScreen(wxPoint(3, 3));
    wxBitmap shot(1, 1, 24);
    {
        wxMemoryDC mem(shot);
        wxScreenDC screen;
        mem.Blit(0, 0, 1, 1, &screen, corner.x, corner.y);
    }
    const wxImage im = shot.ConvertToImage();
    EXPECT_EQ(wxColour(im.GetRed(0, 0), im.GetGreen(0, 0), im.GetBlue(0, 0)), GREY192);

    // Without a parent it stands in the middle of the screen; a window manager that frames
    // it after it was placed may move it down by up to its title bar.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxRect r = box.GetScreenRect();
    EXPECT_NEAR(r.x + r.width / 2, screen.x + screen.width / 2, 6);
    EXPECT_NEAR(r.y + r.height / 2, screen.y + screen.height / 2, 24);
    box.Hide();
}

TEST(MessageBox, LongDriverTextsWrapToAReadableWidth)
{
    wxString text = "VI_ERROR_SYSTEM_ERROR:";
    for (int i = 0; i < 40; ++i)
        text += " unknown system error";
    CSfpMessageBox box(nullptr, text, TITLE, GREY192, *wxBLACK);
    EXPECT_EQ(box.GetMessage(), text) << "the text as given";
    EXPECT_TRUE(box.GetTextControl()->GetLabel().Contains("\n")) << "wrapped";
    EXPECT_LE(box.GetSize().x, box.FromDIP(480)) << "about 360 px of text and the margins";
    EXPECT_GT(box.GetSize().y, 3 * box.GetCharHeight());
}

TEST(MessageBox, EnterEscapeAndTheCloseBoxAllAnswerOk)
{
    {
        CSfpMessageBox box(nullptr, "Enter", TITLE, GREY192, *wxBLACK);
        EXPECT_EQ(RunModal(box, [&] { PressKey(box, WXK_RETURN); }), wxID_OK);
    }
    {
        CSfpMessageBox box(nullptr, "Escape", TITLE, GREY192, *wxBLACK);
        EXPECT_EQ(RunModal(box, [&] { PressKey(box, WXK_ESCAPE); }), wxID_OK);
    }
    {
        CSfpMessageBox box(nullptr, "Close box", TITLE, GREY192, *wxBLACK);
        EXPECT_EQ(RunModal(box, [&] { box.Close(); }), wxID_OK);
    }
    {
        CSfpMessageBox box(nullptr, "Mouse", TITLE, GREY192, *wxBLACK);
        EXPECT_EQ(RunModal(box,
                           [&] {
                               wxUIActionSimulator sim;
                               wxButton* ok = box.GetOkButton();
                               sim.MouseMove(ok->GetScreenRect().GetPosition() + ok->GetSize() / 2);
                               PumpEvents();
                               sim.MouseClick();
                               PumpEvents();
                           }),
                  wxID_OK);
    }
}

TEST(MessageBox, StandsInTheMiddleOfItsParent)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(40, 60), wxSize(700, 500));
    int paints = 0;
    frame->Bind(wxEVT_PAINT, [&](wxPaintEvent& e) {
        ++paints;
        e.Skip();
    });
    frame->Show();
    // Placed for good once the window manager has framed and mapped it.
    ASSERT_TRUE(PumpEventsUntil([&] { return paints > 0; })) << "never painted";
    PumpEvents();
    {
        CSfpMessageBox box(frame, "Reset complete", TITLE, GREY192, *wxBLACK);
        const wxRect p = frame->GetScreenRect();
        const wxRect r = box.GetScreenRect();
        EXPECT_NEAR(r.x + r.width / 2, p.x + p.width / 2, 6);
        EXPECT_NEAR(r.y + r.height / 2, p.y + p.height / 2, 6);
    }
    frame->Destroy();
    PumpEvents();
}
