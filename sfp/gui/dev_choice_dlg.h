// "Select Instrument": the operator picks one of several instruments the search found.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxChoice;

/// @brief Modal choice among resource names (template 107); OK copies the choice.
class CDevChoiceDlg : public wxDialog {
public:
    /// names belongs to the caller and outlives the dialog.
    CDevChoiceDlg(wxWindow* parent, const std::vector<std::string>& names);

    bool TransferDataToWindow() override;
    /// The chosen name exactly as it stands in the list; empty until OK.
    const std::string& GetChoice() const { return m_strChoice; }
    /// The chosen name's place in the names given; -1 until OK.
    int GetChoiceIndex() const { return m_nChoice; }

private:
    void OnOK(wxCommandEvent& event);

    const std::vector<std::string>& m_names;
    std::string m_strChoice;
    int m_nChoice = -1;
    wxChoice* m_pList = nullptr;
};
