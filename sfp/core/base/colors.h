// Colours as the program stores them: 0x00BBGGRR, red in the low byte; a top byte of
// 0x02 marks a palette-relative colour (drawn as its RGB part on a true-colour screen).
#pragma once

#include <cstdint>

/// @brief A colour value 0x00BBGGRR (red in the low byte).
using ColorRef = std::uint32_t;

constexpr ColorRef MakeRgb(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
constexpr ColorRef MakePaletteRgb(unsigned r, unsigned g, unsigned b)
{
    return 0x02000000u | MakeRgb(r, g, b);
}
constexpr unsigned RedOf(ColorRef c) { return c & 0xFFu; }
constexpr unsigned GreenOf(ColorRef c) { return (c >> 8) & 0xFFu; }
constexpr unsigned BlueOf(ColorRef c) { return (c >> 16) & 0xFFu; }

/// Indices of GetStdColor.
enum StdColorIndex : std::int32_t {
    STD_WHITE = 0,
    STD_BLACK = 1,
    STD_BTN_SHADOW = 2,
    STD_BTN_HIGHLIGHT = 3,
    STD_DARK_GREY = 4,
    STD_GREY = 5,
    STD_LIGHT_GREY = 6,
    STD_BTN_FACE = 7,
    STD_TEAL = 8,
};

/// The program's nine standard colours; the system colours (2, 3, 7) are asked of the
/// UI services at every call, so they follow the operator's colour scheme. Any other
/// index gives white.
ColorRef GetStdColor(std::int32_t index);

/// The display's first four trace colours, palette-relative: yellow, cyan, red, green.
/// Channel 1 and channel 2 are traces 1 and 2, and their check boxes wear the same colours.
constexpr ColorRef kTraceColors[4] = {0x0200FFFFu, 0x02FFFF00u, 0x020000FFu, 0x0200FF00u};
constexpr ColorRef kTrace1Color = kTraceColors[0];
constexpr ColorRef kTrace2Color = kTraceColors[1];
