#include "message_box.h"

#include "accessibility.h"
#include "dialog_builder.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

CSfpMessageBox::CSfpMessageBox(wxWindow* parent, const wxString& text, const wxString& caption,
                               const wxColour& back, const wxColour& fore)
    : m_strMessage(text)
{
    // Caption and close box, no resizing; without a parent the box is its own top window
    // rather than hanging from the hidden main frame.
    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
    if (parent == nullptr) style |= wxDIALOG_NO_PARENT;
    Create(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, style);
    SetFont(TemplateFont());
    SetBackgroundColour(back);
    SetForegroundColour(fore);

    // A native label, so assistive tools read the text as they read a native box's.
    // The text is shown as it is: an '&' from an instrument's message is no mnemonic.
    m_pText = new CCaptionText(this, wxID_ANY, wxString());
    m_pText->SetLabelText(text);
    m_pText->SetForegroundColour(fore);
    m_pText->SetBackgroundColour(back);
    // Long driver texts wrap at word boundaries to a readable width (which grows with the
    // desktop's text size), at most about half the screen; short ones keep their own width.
    int width = FromDIP(360) * ScreenDpi() / 96;
    const int screen = wxDisplay(parent != nullptr ? wxDisplay::GetFromWindow(parent) : 0)
                           .GetClientArea()
                           .GetWidth();
    if (screen > 0 && width > screen / 2) width = screen / 2;
    m_pText->Wrap(width);
    m_pText->SetName("message");
    // Announced as an alert, with the message as its description: a screen reader reads it
    // out as the box comes up (the caption alone says nothing).
    SetAccessibleRole(*this, AccessibleRole::Alert);
    SetAccessibleDescription(*this, text);

    m_pOk = new wxButton(this, wxID_OK, "OK");
    m_pOk->SetDefault();

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pText, 0, wxALL, FromDIP(16));
    column->Add(m_pOk, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    SetSizerAndFit(column);

    // Enter presses the default button (OK). With OK as the escape button, the dialog's own
    // handling makes Escape and the close box press it too.
    SetEscapeId(wxID_OK);
    m_pOk->SetFocus();
    if (parent != nullptr)
        CentreOnParent();
    else
        CentreOnScreen();
}
