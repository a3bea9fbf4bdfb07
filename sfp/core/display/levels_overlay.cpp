#include "display/levels_overlay.h"

#include <algorithm>
#include <climits>

namespace {

// Half the height of a crossing's mark, in pixels.
constexpr int kMarkHalf = 4;

// A horizontal line across the plot at data level y, when that row is inside it.
void Level(CCanvas& canvas, const CXYScaling& s, double y)
{
    const int row = s.MapY(y);
    if (row < s.Top() || row > s.Bottom()) return;
    canvas.MoveTo(s.Left(), row);
    canvas.LineTo(s.Right() + 1, row); // the end point is left out: up to Right()
}

} // namespace

ColorRef LevelsColour(int slot)
{
    switch (slot) {
    case 1:
        return MakeRgb(96, 224, 96); // green beside the yellow trace (the time cursors are orange)
    case 2:
        return MakeRgb(64, 128, 255); // blue beside the cyan trace
    default:
        return MakeRgb(255, 255, 255);
    }
}

void DrawLevelsOverlay(CCanvas& canvas, const CXYScaling& s, const CLevelsOverlay& overlay)
{
    if (!s.XHasScale() || !s.YHasScale() || !s.PlotNonEmpty()) return;
    const CPen entry = canvas.SelectPen(CPen::Solid(0));
    for (const CLevelsOverlayTrace& trace : overlay.traces) {
        const ColorRef colour = LevelsColour(trace.nSlot);
        canvas.SelectPen(CPen{colour, 1, PenStyle::Dash});
        Level(canvas, s, trace.dHigh);
        Level(canvas, s, trace.dLow);
        canvas.SelectPen(CPen{colour, 1, PenStyle::Dot});
        Level(canvas, s, trace.dMid);

        canvas.SelectPen(CPen::Solid(colour));
        const int mid = std::clamp(s.MapY(trace.dMid), s.Top(), s.Bottom());
        const int top = std::max(s.Top(), mid - kMarkHalf);
        const int bottom = std::min(s.Bottom(), mid + kMarkHalf);
        int lastColumn = INT_MIN;
        for (const double x : trace.crossings) {
            const int column = s.MapX(x);
            // Many crossings share a column when the record is squeezed: one mark each.
            if (column < s.Left() || column > s.Right() || column == lastColumn) continue;
            lastColumn = column;
            canvas.MoveTo(column, top);
            canvas.LineTo(column, bottom + 1);
        }
    }
    canvas.SelectPen(entry);
}
