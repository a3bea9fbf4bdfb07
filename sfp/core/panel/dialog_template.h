// The dialog templates of the program's windows: every control with its id, kind, text,
// position and size in dialog units, in template order (which is the tab order), and
// the conversion of dialog units into pixels.
#pragma once

#include "base/canvas.h"

#include <cstddef>
#include <span>

enum class CtlKind {
    StaticFrame, // a rectangle only the program paints (labels, bitmaps, hidden frames)
    StaticText,
    Icon,
    GroupBox,
    CheckBox,
    Edit,
    PushButton,
    DefPushButton,
    OwnerDrawButton,
    ComboBox,
};

enum CtlStyle : unsigned {
    CTL_VISIBLE = 1u << 0,
    CTL_TABSTOP = 1u << 1,
    CTL_GROUP = 1u << 2,
    CTL_LEFT = 1u << 3,
    CTL_CENTER = 1u << 4,
    CTL_RIGHT = 1u << 5,
    CTL_READONLY = 1u << 6,
    CTL_BORDER = 1u << 7,
    CTL_AUTOHSCROLL = 1u << 8,
    CTL_AUTO = 1u << 9,  // an automatic check box
    CTL_WRAP = 1u << 10, // text wrapped over the lines of its rectangle
};

/// Controls without an id of their own.
constexpr int IDC_STATIC = -1;

/// The control ids of template 103, the main panel form, all in one place.
enum Pan1ControlId : int {
    IDC_TITLE = 1000,        // the title band
    IDC_EMBLEM = 1001,       // bitmap 105
    IDC_LOGO = 1002,         // bitmap 104
    IDC_LAMP = 1004,         // the status lamp
    IDC_BAND = 1006,         // the resource band
    IDC_SLOT_CAPTION = 1007, // "Slot:"
    IDC_SLOT = 1010,
    IDC_RESOURCE = 1011,
    IDC_WORK_AREA = 1012,
    IDC_DISPLAY = 1044, // the waveform display
    IDC_TAKE_READING = 1080,
    IDC_RANGE1 = 1094,
    IDC_RANGE2 = 1095,
    IDC_SAMPLE_COUNT = 1099,
    IDC_SAMPLE_PERIOD = 1100,
    IDC_AXIS_MIN = 1101,
    IDC_AXIS_MAX = 1102,
    IDC_CH1 = 10001,
    IDC_CH2 = 10002,
};

/// @brief One control of a dialog template.
struct CControlTemplate {
    int id;
    CtlKind kind;
    const char* text;
    int x, y, cx, cy; // dialog units
    unsigned style;
};

/// @brief A dialog template: size in dialog units, title, font and controls.
struct CDialogTemplate {
    int id;
    const char* title;
    int x, y, cx, cy;
    const char* fontFace;
    int fontPointSize;
    std::span<const CControlTemplate> controls;

    const CControlTemplate* Find(int controlId) const;
};

/// Template 103, the main panel form.
const CDialogTemplate& PanelFormTemplate();
/// Template 100, the about box.
const CDialogTemplate& AboutTemplate();
/// Template 107, the instrument selection dialog.
const CDialogTemplate& DevChoiceTemplate();

/// The selection dialog's list of resource names.
constexpr int IDC_DEVICE_LIST = 1042;

/// The dialog base units the designed layout was drawn with: an 8-point sans serif at
/// 96 dots per inch, 6 x 13 pixels per 4 x 8 dialog units.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

/// Dialog units to pixels at the given screen resolution (dots per inch). Each of x, y,
/// width and height is converted on its own and rounded, as dialog managers do.
CRect DialogUnitsToPixels(int x, int y, int cx, int cy, int dpi = 96);
/// One length in dialog units, horizontal or vertical.
int DluToPixelsX(int x, int dpi = 96);
int DluToPixelsY(int y, int dpi = 96);
