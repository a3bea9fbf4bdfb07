#include "dev_choice_dlg.h"

#include "accessibility.h"
#include "app.h"
#include "base/literal_text.h"
#include "dc_canvas.h"
#include "dialog_builder.h"

#include <wx/button.h>
#include <wx/choice.h>

CDevChoiceDlg::CDevChoiceDlg(wxWindow* parent, const std::vector<std::string>& names)
    : m_names(names)
{
    const CDialogTemplate& tpl = DevChoiceTemplate();
    // A modal frame with a caption and no system menu.
    Create(parent, wxID_ANY, wxString::FromUTF8(tpl.title), wxDefaultPosition, wxDefaultSize,
           wxCAPTION);
    SetFont(TemplateFont());
    SetBackgroundColour(CDcCanvas::ToWx(theApp().GetDialogBkColor()));
    SetForegroundColour(CDcCanvas::ToWx(theApp().GetDialogTextColor()));
    SetClientSize(TemplateSize(tpl));
    BuildControls(this, tpl, {});
    m_pList = dynamic_cast<wxChoice*>(FindWindow(IDC_DEVICE_LIST));
    // The prompt is read out with the dialog.
    SetAccessibleDescription(*this, wxString::FromUTF8(tpl.controls.front().text));
    Bind(wxEVT_BUTTON, &CDevChoiceDlg::OnOK, this, wxID_OK);
    // Cancel (and Escape, which presses it) ends with the Cancel result and no choice.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            SetReturnCode(wxID_CANCEL);
            EndDialog(wxID_CANCEL);
        },
        wxID_CANCEL);
    SetEscapeId(wxID_CANCEL);
    // Enter presses the default button (OK) wherever the focus is but on a button, the list
    // included: the toolkit would open the list instead. Space opens it.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
            dynamic_cast<wxButton*>(wxWindow::FindFocus()) == nullptr) {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            OnOK(ok);
            return;
        }
        event.Skip();
    });
    m_pList->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        SetAccessibleChoice(*m_pList);
        event.Skip();
    });
    Centre();
}

bool CDevChoiceDlg::TransferDataToWindow()
{
    // In the order the search found them; the first is selected.
    m_pList->Clear();
    // Names come from VISA: shown as their bytes read, Latin-1 where they are not UTF-8.
    for (const std::string& name : m_names)
        m_pList->Append(wxString::FromUTF8(LiteralTextUtf8(name)));
    if (!m_names.empty()) m_pList->SetSelection(0);
    SetAccessibleChoice(*m_pList);
    // The focus starts on the list, the first control that takes it, as a dialog's
    // default focus does.
    m_pList->SetFocus();
    return wxDialog::TransferDataToWindow();
}

void CDevChoiceDlg::OnOK(wxCommandEvent&)
{
    const int selected = m_pList->GetSelection();
    // The list holds the names in the order given, so the choice is the name as given
    // (the bytes VISA gave, whatever the list shows of them). With nothing to choose from,
    // OK chooses nothing, as Cancel does.
    int result = wxID_CANCEL;
    if (selected != wxNOT_FOUND && static_cast<std::size_t>(selected) < m_names.size()) {
        m_nChoice = selected;
        m_strChoice = m_names[static_cast<std::size_t>(selected)];
        result = wxID_OK;
    }
    SetReturnCode(result);
    EndDialog(result);
}
