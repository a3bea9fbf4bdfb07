#include "dialog_builder.h"

#include "accessibility.h"
#include "bitmaps.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcscreen.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#ifdef __WXGTK__
#include <gdk/gdk.h>
#endif

#include <cmath>

int ScreenDpi()
{
#ifdef __WXGTK__
    // The resolution fonts are laid out at: 96 dpi times the desktop's text scale
    // (GDK_DPI_SCALE, the Xft DPI, the desktop's text scaling factor). Dialog units grow
    // with it, as they grow with "large fonts" on Windows. A scaled screen (GDK_SCALE) is
    // not part of it: there the toolkit already counts in logical pixels, and the screen
    // DC's resolution, which includes it, would scale the layout a second time.
    if (GdkScreen* screen = gdk_screen_get_default()) {
        const double resolution = gdk_screen_get_resolution(screen);
        if (resolution > 0) return static_cast<int>(std::lround(resolution));
    }
    return 96;
#else
    const int dpi = wxScreenDC().GetPPI().GetHeight();
    return dpi > 0 ? dpi : 96;
#endif
}

wxRect TemplateRect(const CControlTemplate& ctl)
{
    const CRect r = DialogUnitsToPixels(ctl.x, ctl.y, ctl.cx, ctl.cy, ScreenDpi());
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

wxSize TemplateSize(const CDialogTemplate& tpl)
{
    return wxSize(DluToPixelsX(tpl.cx, ScreenDpi()), DluToPixelsY(tpl.cy, ScreenDpi()));
}

wxFont TemplateFont()
{
#ifdef __WXMSW__
    // The font the dialog units were designed for.
    return wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).FaceName("MS Sans Serif"));
#else
    // The designed "MS Sans Serif" 8 point is not on these machines; DejaVu Sans is.
    return wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans"));
#endif
}

wxRect FitStaticText(const wxRect& designed, const wxSize& best, unsigned style)
{
    // The designed texts were measured in a narrower font than the one drawn here; a text
    // that needs more room than its rectangle grows (a wrapped one downwards, a single line
    // sideways from its alignment) rather than losing its last letters.
    wxRect place = designed;
    if (best.GetHeight() > place.GetHeight()) place.SetHeight(best.GetHeight());
    if (!(style & CTL_WRAP) && best.GetWidth() > place.GetWidth()) {
        const int extra = best.GetWidth() - place.GetWidth();
        if (style & CTL_CENTER)
            place.SetX(place.GetX() - extra / 2);
        else if (style & CTL_RIGHT)
            place.SetX(place.GetX() - extra);
        place.SetWidth(best.GetWidth());
    }
    return place;
}

void BuildControls(wxWindow* parent, const CDialogTemplate& tpl, const SpecialControl& special)
{
    for (const CControlTemplate& ctl : tpl.controls) {
        wxRect r = TemplateRect(ctl);
        const wxString text = wxString::FromUTF8(ctl.text);
        const wxWindowID id = ctl.id == IDC_STATIC ? wxID_ANY : ctl.id;
        bool handled = false;
        wxWindow* w = special ? special(ctl, r, handled) : nullptr;
        if (!handled) {
            switch (ctl.kind) {
            case CtlKind::StaticText: {
                long style = wxST_NO_AUTORESIZE;
                if (ctl.style & CTL_CENTER) style |= wxALIGN_CENTRE_HORIZONTAL;
                if (ctl.style & CTL_RIGHT) style |= wxALIGN_RIGHT;
                w = new CCaptionText(parent, id, text, r.GetPosition(), r.GetSize(), style);
                if (ctl.style & CTL_WRAP) static_cast<wxStaticText*>(w)->Wrap(r.GetWidth());
                break;
            }
            case CtlKind::Icon:
                w = new wxStaticBitmap(parent, id, LoadSfpIcon(), r.GetPosition());
                break;
            case CtlKind::GroupBox:
                w = new CCaptionBox(parent, id, text, r.GetPosition(), r.GetSize());
                break;
            case CtlKind::CheckBox: {
                w = new wxCheckBox(parent, id, text, r.GetPosition(), r.GetSize());
                break;
            }
            case CtlKind::Edit: {
                long style = 0;
                if (ctl.style & CTL_READONLY) style |= wxTE_READONLY;
                if (ctl.style & CTL_RIGHT) style |= wxTE_RIGHT;
                w = new wxTextCtrl(parent, id, text, r.GetPosition(), r.GetSize(), style);
                break;
            }
            case CtlKind::PushButton:
            case CtlKind::DefPushButton: {
                // Ids 1 and 2 are the dialog's OK and Cancel.
                const wxWindowID buttonId = id == 1 ? wxID_OK : id == 2 ? wxID_CANCEL : id;
                auto* b = new wxButton(parent, buttonId, text, r.GetPosition(), r.GetSize());
                if (ctl.kind == CtlKind::DefPushButton) b->SetDefault();
                w = b;
                break;
            }
            case CtlKind::ComboBox:
                // A drop-down list the operator picks from and cannot type in: one tab stop
                // (a read-only combo box would add a second on its arrow). The height in the
                // template is that of the open list.
                {
                    // Its height is that of an entry in the list's font: measured with one in
                    // it (empty, it would be sized for its arrow alone, and larger text would
                    // be cut).
                    auto* list = new wxChoice(parent, id, r.GetPosition(), wxDefaultSize);
                    list->Append(wxString::FromUTF8("\xC3\x81gjX"));
                    list->SetSelection(0); // only the chosen entry is drawn, and measured
                    list->InvalidateBestSize();
                    r.SetHeight(list->GetBestSize().GetHeight());
                    list->Clear();
                    w = list;
                }
                break;
            case CtlKind::StaticFrame:
            case CtlKind::OwnerDrawButton:
                w = new wxWindow(parent, id, r.GetPosition(), r.GetSize());
                break;
            }
        }
        if (w != nullptr) {
            // Sizes come from the template, never from the toolkit's idea of a best size.
            // Under GTK only, a check box that GTK cannot draw in the designed size (its
            // indicator, padding and label need more) grows to its minimum, centred on the
            // designed place vertically; Windows' check boxes fit their rectangles. A text
            // that its font draws larger than designed grows everywhere: with the designed
            // MS Sans Serif on Windows none does, but Wine's MS Sans Serif is a pixel taller.
            wxRect place = r;
#ifdef __WXGTK__
            constexpr bool kFitCheckBoxes = true;
#else
            constexpr bool kFitCheckBoxes = false;
#endif
            if (ctl.kind == CtlKind::Icon) {
                // An icon control takes its icon's size at the template's corner, as a
                // dialog manager sizes it: the 32 x 32 icon shows whole.
                place.SetSize(w->GetBestSize());
            } else if (kFitCheckBoxes && ctl.kind == CtlKind::CheckBox) {
                const wxSize best = w->GetBestSize();
                if (best.GetHeight() > r.GetHeight()) {
                    place.SetY(r.GetY() - (best.GetHeight() - r.GetHeight()) / 2);
                    place.SetHeight(best.GetHeight());
                }
                if (best.GetWidth() > r.GetWidth()) place.SetWidth(best.GetWidth());
            } else if (ctl.kind == CtlKind::StaticText) {
                place = FitStaticText(r, w->GetBestSize(), ctl.style);
            }
            w->SetMinSize(place.GetSize());
            w->SetSize(place);
            if (!(ctl.style & CTL_VISIBLE)) w->Hide();
        }
    }
}
