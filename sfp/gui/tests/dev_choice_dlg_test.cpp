// The instrument selection dialog, through the modal-dialog hook.
#include "app.h"
#include "dev_choice_dlg.h"
#include "gui_test_util.h"
#include "panel/dialog_template.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textentry.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the dialog's own initialisation (the hook does not), lets the test look at it and
// act on it, and answers with the code the dialog itself ended with.
class CExpectDevChoice : public wxExpectModalBase<CDevChoiceDlg, CExpectDevChoice> {
public:
    explicit CExpectDevChoice(std::function<void(CDevChoiceDlg&)> act) : m_act(std::move(act)) {}

protected:
    int OnInvoked(CDevChoiceDlg* dlg) const override
    {
        dlg->TransferDataToWindow();
        m_act(*dlg);
        return dlg->GetReturnCode();
    }

private:
    std::function<void(CDevChoiceDlg&)> m_act;
};

wxChoice& List(CDevChoiceDlg& dlg)
{
    return *dynamic_cast<wxChoice*>(dlg.FindWindow(IDC_DEVICE_LIST));
}

void Press(CDevChoiceDlg& dlg, int id)
{
    wxCommandEvent ev(wxEVT_BUTTON, id);
    ev.SetEventObject(dlg.FindWindow(id));
    dlg.FindWindow(id)->GetEventHandler()->ProcessEvent(ev);
}

TEST(DevChoiceDlg, OffersTheNamesInSearchOrderWithTheFirstSelectedAndOkTakesIt)
{
    const std::vector<std::string> names = {"GPIB-VXI0::24::INSTR", "VXI0::24::INSTR",
                                            "VXI1::8::INSTR"};
    CDevChoiceDlg dlg(nullptr, names);
    int result = 0;
    wxTEST_DIALOG(result = dlg.ShowModal(), CExpectDevChoice([&](CDevChoiceDlg& d) {
                      EXPECT_EQ(d.GetTitle().utf8_string(), "Select Instrument");
                      ASSERT_EQ(List(d).GetCount(), 3u);
                      for (unsigned i = 0; i < 3; ++i)
                          EXPECT_EQ(List(d).GetString(i).utf8_string(), names[i]);
                      EXPECT_EQ(List(d).GetSelection(), 0);
                      EXPECT_EQ(dynamic_cast<wxTextEntry*>(&List(d)), nullptr)
                          << "pick only, no typing";
                      EXPECT_FALSE(d.HasFlag(wxSYSTEM_MENU));
                      EXPECT_EQ(d.GetChoice(), "");
                      Press(d, wxID_OK);
                  }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dlg.GetChoice(), "GPIB-VXI0::24::INSTR");
}

// Enter on the list presses the default button, as in any dialog (the toolkit would open
// the list instead).
TEST(DevChoiceDlg, TheChoiceIsTheSelectedNameAsItStandsAndEnterOnTheListTakesIt)
{
    const std::vector<std::string> names = {"GPIB0::1::INSTR"};
    CDevChoiceDlg dlg(nullptr, names);
    int result = 0;
    wxTEST_DIALOG(result = dlg.ShowModal(), CExpectDevChoice([&](CDevChoiceDlg& d) {
                      EXPECT_EQ(List(d).GetCount(), 1u);
                      wxKeyEvent key(wxEVT_CHAR_HOOK);
                      key.m_keyCode = WXK_RETURN;
                      key.SetEventObject(&List(d));
                      d.GetEventHandler()->ProcessEvent(key);
                  }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dlg.GetChoice(), "GPIB0::1::INSTR");
}

TEST(DevChoiceDlg, EscapeAndCancelLeaveTheChoiceEmpty)
{
    const std::vector<std::string> names = {"A::INSTR", "B::INSTR"};
    for (bool escape : {true, false}) {
        CDevChoiceDlg dlg(nullptr, names);
        int result = 0;
        wxTEST_DIALOG(result = dlg.ShowModal(), CExpectDevChoice([&](CDevChoiceDlg& d) {
                          if (escape) {
                              wxKeyEvent key(wxEVT_CHAR_HOOK);
                              key.m_keyCode = WXK_ESCAPE;
                              key.SetEventObject(&d);
                              d.GetEventHandler()->ProcessEvent(key);
                          } else {
                              Press(d, wxID_CANCEL);
                          }
                      }));
        EXPECT_EQ(result, wxID_CANCEL) << (escape ? "Escape" : "Cancel");
        EXPECT_EQ(dlg.GetChoice(), "");
    }
}

TEST(DevChoiceDlg, ControlsOfTemplate107)
{
    const std::vector<std::string> names = {"A::INSTR"};
    CDevChoiceDlg dlg(nullptr, names);
    bool sawText = false;
    for (wxWindow* w : dlg.GetChildren()) {
        if (auto* t = dynamic_cast<wxStaticText*>(w)) {
            sawText = true;
            wxString label = t->GetLabel();
            label.Replace("\n", " ");
            EXPECT_EQ(label.utf8_string(), "More than one MT Q2718 has been found.  From the combo "
                                           "box below choose a device.");
        }
    }
    EXPECT_TRUE(sawText);
    EXPECT_EQ(dlg.GetClientSize(), wxSize(279, 150));
    EXPECT_EQ(dlg.FindWindow(wxID_OK)->GetRect(), wxRect(42, 111, 75, 23));
    EXPECT_EQ(dlg.FindWindow(wxID_CANCEL)->GetRect(), wxRect(150, 111, 75, 23));
    EXPECT_EQ(List(dlg).GetPosition(), wxPoint(33, 63));
}

} // namespace
