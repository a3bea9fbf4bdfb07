#include "panel/dialog_template.h"

#include <cmath>

namespace {

constexpr unsigned V = CTL_VISIBLE;

constexpr CControlTemplate kPanelForm[] = {
    {IDC_TITLE, CtlKind::StaticFrame, "", 4, 4, 349, 35, V},
    {IDC_WORK_AREA, CtlKind::StaticFrame, "", 5, 40, 349, 190, 0},
    {IDC_BAND, CtlKind::StaticFrame, "", 8, 45, 342, 18, V},
    {IDC_LOGO, CtlKind::StaticFrame, "", 22, 10, 56, 24, V | CTL_TABSTOP},
    {IDC_EMBLEM, CtlKind::StaticFrame, "", 285, 10, 40, 24, V},
    {IDC_SLOT_CAPTION, CtlKind::StaticText, "Slot:", 108, 48, 16, 8, V | CTL_LEFT | CTL_GROUP},
    {IDC_SLOT, CtlKind::StaticFrame, "", 125, 47, 16, 12, V},
    {IDC_RESOURCE, CtlKind::StaticFrame, "", 30, 48, 68, 11, V},
    {IDC_LAMP, CtlKind::OwnerDrawButton, "", 320, 47, 16, 12, V},
    {IDC_STATIC, CtlKind::StaticText, "Active", 285, 52, 24, 8, V | CTL_CENTER},
    {IDC_DISPLAY, CtlKind::OwnerDrawButton, "Button1", 40, 65, 200, 140, V | CTL_TABSTOP},
    {IDC_TAKE_READING, CtlKind::PushButton, "Take Reading", 115, 210, 65, 14, V | CTL_TABSTOP},
    {IDC_STATIC, CtlKind::StaticText, "Sample Count:", 245, 67, 60, 8, V | CTL_LEFT},
    {IDC_STATIC, CtlKind::StaticText, "Sample Period:", 245, 85, 60, 8, V | CTL_LEFT},
    {IDC_STATIC, CtlKind::GroupBox, "Display Channels", 245, 100, 100, 105, V},
    {IDC_CH1, CtlKind::CheckBox, "Ch. 1", 255, 129, 33, 10, V | CTL_AUTO | CTL_TABSTOP},
    {IDC_CH2, CtlKind::CheckBox, "Ch. 2", 255, 148, 33, 10, V | CTL_AUTO | CTL_TABSTOP},
    {IDC_STATIC, CtlKind::StaticText, "Range", 301, 110, 40, 8, V | CTL_CENTER},
    {IDC_RANGE1, CtlKind::Edit, "", 301, 126, 40, 14,
     V | CTL_BORDER | CTL_AUTOHSCROLL | CTL_TABSTOP},
    {IDC_RANGE2, CtlKind::Edit, "", 301, 145, 40, 14,
     V | CTL_BORDER | CTL_AUTOHSCROLL | CTL_TABSTOP},
    {IDC_SAMPLE_COUNT, CtlKind::Edit, "", 305, 65, 40, 14,
     V | CTL_BORDER | CTL_AUTOHSCROLL | CTL_TABSTOP},
    {IDC_SAMPLE_PERIOD, CtlKind::Edit, "", 305, 85, 40, 14,
     V | CTL_BORDER | CTL_AUTOHSCROLL | CTL_TABSTOP},
    {IDC_AXIS_MIN, CtlKind::Edit, "", 10, 192, 30, 14,
     V | CTL_READONLY | CTL_RIGHT | CTL_BORDER | CTL_TABSTOP},
    {IDC_AXIS_MAX, CtlKind::Edit, "", 10, 65, 30, 14,
     V | CTL_READONLY | CTL_RIGHT | CTL_BORDER | CTL_TABSTOP},
};

constexpr CControlTemplate kAbout[] = {
    {IDC_STATIC, CtlKind::Icon, "", 4, 4, 20, 20, V},
    {IDC_STATIC, CtlKind::StaticText, "mtq2718 soft front panel", 32, 4, 160, 8, V | CTL_CENTER},
    {IDC_STATIC, CtlKind::StaticText, "Copyright 2026, MIT licence", 32, 16, 160, 8,
     V | CTL_CENTER},
    {1, CtlKind::DefPushButton, "OK", 196, 4, 32, 14, V | CTL_TABSTOP | CTL_GROUP},
    {IDC_STATIC, CtlKind::StaticText, "VERSION: A.01.00", 4, 36, 224, 8, V | CTL_CENTER},
    {IDC_STATIC, CtlKind::StaticText, "Plug Play Driver revison required: A.01.00 or greater", 4,
     52, 224, 8, V | CTL_CENTER},
    {IDC_STATIC, CtlKind::StaticText, "", 4, 64, 224, 8, V | CTL_CENTER},
    {IDC_STATIC, CtlKind::StaticText, "VISA version required: 1.0 or greater", 4, 76, 224, 8,
     V | CTL_CENTER},
};

constexpr CControlTemplate kDevChoice[] = {
    {IDC_STATIC, CtlKind::StaticText,
     "More than one MT Q2718 has been found.  From the combo box below choose a device.", 11, 6,
     155, 22, V | CTL_LEFT | CTL_WRAP},
    {IDC_DEVICE_LIST, CtlKind::ComboBox, "", 22, 39, 140, 60, V | CTL_TABSTOP},
    {1, CtlKind::DefPushButton, "OK", 28, 68, 50, 14, V | CTL_TABSTOP},
    {2, CtlKind::PushButton, "Cancel", 100, 68, 50, 14, V | CTL_TABSTOP},
};

constexpr CDialogTemplate kPanelFormTemplate = {103, "",        0, 0, 361, 236, "MS Sans Serif",
                                                8,   kPanelForm};
constexpr CDialogTemplate kAboutTemplate = {
    100, "About mtq2718 Soft front panel", 34, 22, 232, 92, "MS Sans Serif", 8, kAbout};
constexpr CDialogTemplate kDevChoiceTemplate = {107, "Select Instrument", 0, 0,         186,
                                                92,  "MS Sans Serif",     8, kDevChoice};

// Rounds n * base / 4 (or / 8) to the nearest pixel, halves away from zero.
int Scale(int n, double unitsPerPixelBase, int divisor)
{
    return static_cast<int>(std::lround(n * unitsPerPixelBase / divisor));
}

} // namespace

const CControlTemplate* CDialogTemplate::Find(int controlId) const
{
    for (const CControlTemplate& c : controls) {
        if (c.id == controlId) return &c;
    }
    return nullptr;
}

const CDialogTemplate& PanelFormTemplate() { return kPanelFormTemplate; }
const CDialogTemplate& AboutTemplate() { return kAboutTemplate; }
const CDialogTemplate& DevChoiceTemplate() { return kDevChoiceTemplate; }

int DluToPixelsX(int x, int dpi) { return Scale(x, kBaseUnitX * dpi / 96.0, 4); }
int DluToPixelsY(int y, int dpi) { return Scale(y, kBaseUnitY * dpi / 96.0, 8); }

CRect DialogUnitsToPixels(int x, int y, int cx, int cy, int dpi)
{
    const int left = DluToPixelsX(x, dpi);
    const int top = DluToPixelsY(y, dpi);
    return CRect{left, top, left + DluToPixelsX(cx, dpi), top + DluToPixelsY(cy, dpi)};
}
