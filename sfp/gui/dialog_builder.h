// Builds a window's controls from a dialog template, in template order (which is the
// tab order), at positions converted from dialog units with the designed base units.
#pragma once

#include "panel/dialog_template.h"

#include <wx/gdicmn.h>
#include <wx/window.h>

#include <functional>

/// The template rectangle in pixels on this screen.
wxRect TemplateRect(const CControlTemplate& ctl);
/// A template's client size in pixels on this screen.
wxSize TemplateSize(const CDialogTemplate& tpl);
/// The screen's resolution as the conversion uses it.
int ScreenDpi();

/// The designed font of the templates: an 8-point sans serif.
wxFont TemplateFont();

/// Where a static text of the template's rectangle and style goes when its text needs
/// best: the designed rectangle, grown where the text would be cut.
wxRect FitStaticText(const wxRect& designed, const wxSize& best, unsigned style);

/// Creates every control of tpl as a child of parent. special is asked first for each
/// control and may create it itself (returning the window, or null to skip it); when it
/// returns nothing for a standard kind, the standard wx control is made.
using SpecialControl =
    std::function<wxWindow*(const CControlTemplate&, const wxRect&, bool& handled)>;
void BuildControls(wxWindow* parent, const CDialogTemplate& tpl, const SpecialControl& special);
