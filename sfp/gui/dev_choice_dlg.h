// "Select Instrument": the operator picks one of several instruments the search found.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxComboBox;

/// @brief Modal choice among resource names (template 107); OK copies the choice.
class CDevChoiceDlg : public wxDialog {
public:
    /// names belongs to the caller and outlives the dialog.
    CDevChoiceDlg(wxWindow* parent, const std::vector<std::string>& names);

    bool TransferDataToWindow() override;
    /// The chosen name exactly as it stands in the list; empty until OK.
    const std::string& GetChoice() const { return m_strChoice; }

private:
    void OnOK(wxCommandEvent& event);

    const std::vector<std::string>& m_names;
    std::string m_strChoice;
    wxComboBox* m_pList = nullptr;
};
