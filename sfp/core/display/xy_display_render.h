// Drawing of the XY display onto a canvas: a black screen in a sunken bevel, axis lines,
// grid with minor ticks, and up to ten traces, in the manner of an oscilloscope.
#pragma once

#include "base/canvas.h"
#include "display/xy_display_model.h"

#include <cstdint>

/// What a draw request of the owner-drawn control asks for.
enum class XYDrawAction { DrawEntire, Select, Focus };

/// Item state bits of a draw request.
inline constexpr unsigned XY_ITEM_SELECTED = 0x0001;
inline constexpr unsigned XY_ITEM_FOCUS = 0x0010;

class CXYView;
class CXYCursors;

/// Colours of the cursors: apart from the traces' yellow and cyan, and from each other.
inline constexpr ColorRef XY_TIME_CURSOR_COLOUR = 0x000090FF; // orange
inline constexpr ColorRef XY_VOLT_CURSOR_COLOUR = 0x00FF60FF; // pink-violet
inline constexpr ColorRef XY_READOUT_BACKGROUND = 0x00000000;

/// @brief What the operator added to the picture: a zoomed view, cursors. Parts left null,
/// a view at its default and cursors that are off leave the picture exactly as the plain
/// Draw makes it.
struct CXYOverlay {
    const CXYView* pView = nullptr;
    const CXYCursors* pCursors = nullptr;
};

/// @brief Draws a CXYDisplayModel onto a CCanvas, pixel for pixel.
class CXYDisplayRenderer {
public:
    /// False for requests that only report the button's focus or pressed look, which
    /// leave the screen as it was.
    static bool WantsDrawing(XYDrawAction action, unsigned itemState);

    /// The owner-draw entry: filters the request, then draws everything.
    static void DrawItem(CCanvas& canvas, const CXYDisplayModel& model, const CRect& client,
                         XYDrawAction action, unsigned itemState);

    /// Draws the whole control into the client rectangle (right and bottom exclusive).
    static void Draw(CCanvas& canvas, const CXYDisplayModel& model, const CRect& client);
    /// The same with the operator's zoom and cursors.
    static void Draw(CCanvas& canvas, const CXYDisplayModel& model, const CRect& client,
                     const CXYOverlay& overlay);
    /// The scaling a drawing of the client rectangle uses, zoomed as the view says (the
    /// model's own x range when view is null): for hit tests and drags.
    static CXYScaling Scaling(const CXYDisplayModel& model, const CRect& client,
                              const CXYView* view);

    /// Axis colour derived from the grid colour: darker for a bright grid, brighter for a
    /// dim one, dark grey for black.
    static ColorRef AxisColour(ColorRef gridColour);

    /// Plot rectangle (inclusive bounds) of a client rectangle: 6 pixels inside the frame.
    static void PlotRect(const CRect& client, int& left, int& top, int& right, int& bottom);
};
