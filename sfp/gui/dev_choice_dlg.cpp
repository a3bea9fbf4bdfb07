#include "dev_choice_dlg.h"

#include "app.h"
#include "base/literal_text.h"
#include "dc_canvas.h"
#include "dialog_builder.h"

#include <wx/button.h>
#include <wx/combobox.h>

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
    m_pList = dynamic_cast<wxComboBox*>(FindWindow(IDC_DEVICE_LIST));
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
