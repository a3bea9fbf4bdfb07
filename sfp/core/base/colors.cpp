#include "base/colors.h"

#include "base/ui_services.h"

ColorRef GetStdColor(std::int32_t index)
{
    // Stock brushes have fixed colours; the button colours are the operator's scheme and
    // are asked for afresh each time.
    switch (index) {
    case STD_WHITE:
        return MakeRgb(255, 255, 255);
    case STD_BLACK:
        return MakeRgb(0, 0, 0);
    case STD_BTN_SHADOW:
        return Ui().GetSysColor(SysColor::ButtonShadow);
    case STD_BTN_HIGHLIGHT:
        return Ui().GetSysColor(SysColor::ButtonHighlight);
    case STD_DARK_GREY:
        return MakeRgb(64, 64, 64);
    case STD_GREY:
        return MakeRgb(128, 128, 128);
    case STD_LIGHT_GREY:
        return MakeRgb(192, 192, 192);
    case STD_BTN_FACE:
        return Ui().GetSysColor(SysColor::ButtonFace);
    case STD_TEAL:
        return MakePaletteRgb(0, 128, 128);
    default:
        return MakeRgb(255, 255, 255);
    }
}
