#include "about_dlg.h"

#include "accessibility.h"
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
    // Its lines are read out with the box, one after the other.
    wxString lines;
    for (const CControlTemplate& ctl : tpl.controls) {
        if (ctl.kind != CtlKind::StaticText || *ctl.text == '\0') continue;
        if (!lines.empty()) lines += '\n';
        lines += wxString::FromUTF8(ctl.text);
    }
    SetAccessibleDescription(*this, lines);
    SetEscapeId(wxID_OK);
    // The template's place is relative to the owner's client area.
    if (parent != nullptr)
        Move(parent->ClientToScreen(
            wxPoint(DluToPixelsX(tpl.x, ScreenDpi()), DluToPixelsY(tpl.y, ScreenDpi()))));
}
