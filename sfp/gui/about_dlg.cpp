#include "about_dlg.h"

#include "app.h"
#include "dc_canvas.h"
#include "dialog_builder.h"

CAboutDlg::CAboutDlg(wxWindow* parent)
{
    const CDialogTemplate& tpl = AboutTemplate();
    Create(parent, wxID_ANY, wxString::FromUTF8(tpl.title), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetFont(TemplateFont());
    SetBackgroundColour(CDcCanvas::ToWx(theApp().GetDialogBkColor()));
    SetForegroundColour(CDcCanvas::ToWx(theApp().GetDialogTextColor()));
    SetClientSize(TemplateSize(tpl));
    BuildControls(this, tpl, {});
    SetEscapeId(wxID_OK);
    // The template's place is relative to the owner's client area.
    if (parent != nullptr)
        Move(parent->ClientToScreen(
            wxPoint(DluToPixelsX(tpl.x, ScreenDpi()), DluToPixelsY(tpl.y, ScreenDpi()))));
}
