// The program's own message box: every message the program shows is one of these, so that
// it looks like the program's other dialogs (black text on light grey) whatever the
// desktop theme, and behaves like a message box with an OK button only.
#pragma once

#include <wx/dialog.h>

class wxButton;
class wxStaticText;

/// @brief Modal box with a caption, a text and one OK button; Enter, Escape and the close
/// box all answer OK (wxID_OK). No icon.
class CSfpMessageBox : public wxDialog {
public:
    /// parent may be null (before the main window is shown): the box stands alone and is
    /// centred on the screen; otherwise it is centred on its parent.
    CSfpMessageBox(wxWindow* parent, const wxString& text, const wxString& caption,
                   const wxColour& back, const wxColour& fore);

    /// The text as given (before it was wrapped for display).
    const wxString& GetMessage() const { return m_strMessage; }
    wxStaticText* GetTextControl() const { return m_pText; }
    wxButton* GetOkButton() const { return m_pOk; }

private:
    wxString m_strMessage;
    wxStaticText* m_pText = nullptr;
    wxButton* m_pOk = nullptr;
};
