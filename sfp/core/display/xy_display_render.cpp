// Drawing of the XY display.
//
// Everything is drawn anew from the stored data at each request; nothing is cached. The
// order is background, bevel, axis lines, minor ticks and dashes, grid lines, then the
// traces from slot 1 to slot 10, so later slots lie over earlier ones.
//
// A reading may hold 20000 samples per channel on a plot a few hundred pixels wide. When a
// trace drawn against its sample index has 4 or more samples per pixel column, each group
// of d samples is reduced to its topmost and bottommost rows, drawn as one vertical stroke
// at the column of the group's last sample: peaks of any width stay visible, and a trace
// costs about two line segments per column whatever its length. Drawing allocates nothing.
#include "display/xy_display_render.h"

#include "display/xy_cursors.h"
#include "display/xy_view.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Stock brushes by their stock-object number (white, light grey, grey, dark grey, black,
// null); the display's background is number 4.
const CBrush STOCK_BRUSH[] = {
    CBrush::Solid(MakeRgb(255, 255, 255)), CBrush::Solid(MakeRgb(192, 192, 192)),
    CBrush::Solid(MakeRgb(128, 128, 128)), CBrush::Solid(MakeRgb(64, 64, 64)),
    CBrush::Solid(MakeRgb(0, 0, 0)),       CBrush::Null(),
};

CBrush StockBrush(std::int32_t index)
{
    constexpr std::int32_t count = sizeof(STOCK_BRUSH) / sizeof(STOCK_BRUSH[0]);
    return (index >= 0 && index < count) ? STOCK_BRUSH[index] : STOCK_BRUSH[4];
}

const CPen STOCK_WHITE_PEN = CPen::Solid(MakeRgb(255, 255, 255), 1);

// Grid walks finer than a pixel are drawn as their arithmetic gives (several positions in
// one column) down to a quarter pixel; finer steps would only cost iterations without
// bound as the step shrinks. An origin this far out cannot be placed to a pixel.
constexpr double MIN_GRID_STEP = 0.25;
constexpr double MAX_GRID_ORIGIN = CXYScaling::PIXEL_LIMIT;

void Line(CCanvas& c, int x1, int y1, int x2, int y2)
{
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
}

// Visits p, p + s, p + 2s, ... while the position is on this side of the far bound (<= hi
// for s > 0, >= lo for s < 0). visit(pos, counter) gets the running counter, which counts
// positions and is set back to 0 when it reaches period, so every period-th position has
// counter 0. Positions that lie beyond the near bound are skipped by arithmetic, so an
// origin far outside the plot costs no more than one inside it. The caller keeps |s| >= 1/4
// and |p| small enough that adding s always moves p.
template <typename Visit>
void Walk(double p, double s, double lo, double hi, long long period, Visit&& visit)
{
    long long counter = 0;
    const double nearGap = s > 0 ? lo - p : p - hi;
    if (nearGap > 0) {
        const double skip = std::ceil(nearGap / std::fabs(s)) - 2;
        if (skip > 0) {
            p += skip * s;
            counter = static_cast<long long>(std::fmod(skip, static_cast<double>(period)));
        }
    }
    while (s > 0 ? p <= hi : p >= lo) {
        if (++counter == period) counter = 0;
        visit(p, counter);
        p += s;
    }
}

bool Inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Usable grid step in pixels (positive for x, negative for y), or 0 when none is drawn.
double GridStep(bool rangeValid, double step, double scale, double origin, double divisor)
{
    if (!rangeValid || !(step > 0) || !(std::fabs(origin) <= MAX_GRID_ORIGIN)) return 0.0;
    const double pixels = scale * step / divisor;
    return (std::isfinite(pixels) && std::fabs(pixels) >= MIN_GRID_STEP) ? pixels : 0.0;
}

void DrawFrame(CCanvas& c, const CRect& client, const CPen& shadow, const CPen& highlight,
               const CPen& black)
{
    const int L = client.left, T = client.top, R = client.right, B = client.bottom;
    c.SelectPen(shadow);
    Line(c, L + 2, B, L + 2, T);
    Line(c, L, T + 2, R, T + 2);
    c.SelectPen(highlight);
    Line(c, R - 2, T + 5, R - 2, B);
    Line(c, R, B - 2, L + 5, B - 2);
    c.SelectPen(black);
    c.MoveTo(L, B);
    c.LineTo(L, T);
    c.LineTo(R - 1, T);
    c.LineTo(R - 1, B - 1);
    c.LineTo(L, B - 1);
    c.LineTo(L + 4, B - 4);
    Line(c, L, T, L + 4, T + 4);
    Line(c, R, T, R - 4, T + 4);
    Line(c, R, B, R - 4, B - 4);
    // The inner outline of the bevel.
    const CRect in = client.Deflated(4);
    c.MoveTo(in.left, in.bottom);
    c.LineTo(in.left, in.top);
    c.LineTo(in.right, in.top);
    c.LineTo(in.right, in.bottom);
    c.LineTo(in.left, in.bottom);
}

void DrawGrid(CCanvas& c, const CXYDisplayModel& m, const CXYScaling& sc, const CPen& axisPen,
              const CPen& gridPen)
{
    const int left = sc.Left(), top = sc.Top(), right = sc.Right(), bottom = sc.Bottom();
    const double x0 = sc.X0(), y0 = sc.Y0();
    const bool xValid = sc.XRangeValid(), yValid = sc.YRangeValid();
    const long long xPeriod = static_cast<long long>(m.GetXMinorTicks()) + 1;
    const long long yPeriod = static_cast<long long>(m.GetYMinorTicks()) + 1;
    // Minor steps and grid steps in pixels; 0 where that part of the grid is not drawn.
    const double sx = GridStep(xValid, m.GetXGridStep(), sc.XScale(), x0, double(xPeriod));
    const double sy = GridStep(yValid, m.GetYGridStep(), sc.YScale(), y0, double(yPeriod));
    const double gx = GridStep(xValid, m.GetXGridStep(), sc.XScale(), x0, 1.0);
    const double gy = GridStep(yValid, m.GetYGridStep(), sc.YScale(), y0, 1.0);
    // x steps must go right and y steps up (rows decrease); a degenerate plot gives neither.
    const bool xMinor = m.GetXMinorTicks() > 0 && sx > 0;
    const bool yMinor = m.GetYMinorTicks() > 0 && sy < 0;
    const bool xDashes = sx > 0; // minor x levels, for the dashes of the y ticks
    const bool yDashes = sy < 0;

    c.SelectPen(axisPen);
    if (xValid && Inside(x0, left, right))
        Line(c, CXYScaling::Pix(x0), bottom, CXYScaling::Pix(x0), top);
    if (yValid && Inside(y0, top, bottom))
        Line(c, left, CXYScaling::Pix(y0), right, CXYScaling::Pix(y0));

    c.SelectPen(gridPen);
    if (xMinor) {
        auto tick = [&](double J, long long counter) {
            if (counter == 0 || !Inside(J, left, right)) return;
            const int px = CXYScaling::Pix(J);
            Line(c, px, bottom, px, bottom - 3);
            Line(c, px, top + 3, px, top);
            if (!yDashes) return;
            auto dash = [&](double I, long long) {
                if (Inside(I, top + 3, bottom - 3))
                    Line(c, px, CXYScaling::Pix(I) - 3, px, CXYScaling::Pix(I) + 3);
            };
            // Upwards from the axis itself, so a dash also crosses the horizontal axis.
            Walk(y0, sy, top + 3, bottom - 3, 1, dash);
            Walk(y0 - sy, -sy, top + 3, bottom - 3, 1, dash);
        };
        Walk(x0 + sx, sx, left, right, xPeriod, tick);
        Walk(x0 - sx, -sx, left, right, xPeriod, tick);
    }
    if (yMinor) {
        auto tick = [&](double I, long long counter) {
            if (counter == 0 || !Inside(I, top, bottom)) return;
            const int py = CXYScaling::Pix(I);
            Line(c, left, py, left + 3, py);
            Line(c, right - 3, py, right, py);
            if (!xDashes) return;
            auto dash = [&](double J, long long) {
                if (Inside(J, left + 3, right - 3))
                    Line(c, CXYScaling::Pix(J) - 3, py, CXYScaling::Pix(J) + 3, py);
            };
            // One step away from the axis on both sides: no dash on the vertical axis.
            Walk(x0 - sx, -sx, left + 3, right - 3, 1, dash);
            Walk(x0 + sx, sx, left + 3, right - 3, 1, dash);
        };
        Walk(y0 + sy, sy, top, bottom, yPeriod, tick);
        Walk(y0 - sy, -sy, top, bottom, yPeriod, tick);
    }
    // Grid lines over the ticks; none at the origin, where the axis stands.
    if (gx > 0) {
        auto vline = [&](double J, long long) {
            if (Inside(J, left, right))
                Line(c, CXYScaling::Pix(J), bottom, CXYScaling::Pix(J), top);
        };
        Walk(x0 + gx, gx, left, right, 1, vline);
        Walk(x0 - gx, -gx, left, right, 1, vline);
    }
    if (gy < 0) {
        auto hline = [&](double I, long long) {
            if (Inside(I, top, bottom))
                Line(c, left, CXYScaling::Pix(I), right, CXYScaling::Pix(I));
        };
        Walk(y0 + gy, gy, top, bottom, 1, hline);
        Walk(y0 - gy, -gy, top, bottom, 1, hline);
    }
    c.SelectPen(STOCK_WHITE_PEN);
}

// The vertex rule: every vertex is clamped into the plot; no segment joins two vertices
// that both lay outside, so a trace that leaves the plot shows a gap along the border.
class CTracePen {
public:
    CTracePen(CCanvas& canvas, const CXYScaling& scaling) : m_canvas(canvas), m_scaling(scaling) {}

    void Vertex(int px, int py)
    {
        const bool outside = m_scaling.Clamp(px, py);
        if (m_bFirst || (m_bOutside && outside))
            m_canvas.MoveTo(px, py);
        else
            m_canvas.LineTo(px, py);
        m_bFirst = false;
        m_bOutside = outside;
    }

private:
    CCanvas& m_canvas;
    const CXYScaling& m_scaling;
    bool m_bFirst = true;
    bool m_bOutside = false;
};

// All n samples against x values given per sample.
template <typename Sample, typename XOf>
void DrawAgainstX(CTracePen& pen, const CXYScaling& sc, const Sample* v, std::int32_t n, XOf xOf)
{
    for (std::int32_t k = 0; k < n; ++k)
        pen.Vertex(sc.MapX(xOf(k)), sc.MapY(static_cast<double>(v[k])));
}

// The samples of the visible index window against their index, thinned to the extremes
// of each group when there are 4 or more samples per pixel column.
template <typename Sample>
void DrawIndexWindow(CTracePen& pen, const CXYScaling& sc, const Sample* v, std::int32_t n)
{
    double first = std::trunc(sc.XMin()); // the model's range, or the zoomed view's
    if (first > n - 1) first = n - 1;
    if (first < 0) first = 0;
    double last = std::trunc(sc.XMax()) + 1; // exclusive
    if (last > n) last = n;
    if (last < 0) last = 0;
    const std::int32_t start = static_cast<std::int32_t>(first);
    const std::int32_t end = static_cast<std::int32_t>(last);
    const std::int64_t columns = static_cast<std::int64_t>(sc.Right()) - sc.Left() + 1;
    const std::int64_t d = (static_cast<std::int64_t>(end) - start) / columns;
    auto row = [&](std::int32_t k) { return sc.MapY(static_cast<double>(v[k])); };

    if (d < 4) {
        for (std::int32_t k = start; k < end; ++k)
            pen.Vertex(sc.MapX(k), row(k));
        return;
    }

    // Rows grow downwards: the topmost row is the smallest. The "nothing yet" values lie
    // beyond any mapped row, so every sample of a group counts.
    constexpr int NO_TOP = INT_MAX;
    constexpr int NO_BOTTOM = INT_MIN;
    int topRow = row(start);
    int bottomRow = topRow;
    std::int32_t topIndex = 0;
    std::int32_t bottomIndex = 0;
    std::int64_t counter = 0;
    auto emit = [&](int px) {
        // The extreme that came first is drawn first; on a tie, the bottommost.
        if (topIndex < bottomIndex) {
            pen.Vertex(px, topRow);
            pen.Vertex(px, bottomRow);
        } else {
            pen.Vertex(px, bottomRow);
            pen.Vertex(px, topRow);
        }
    };

    pen.Vertex(sc.MapX(start), topRow);
    for (std::int32_t k = start + 1; k < end; ++k) {
        const int px = sc.MapX(k);
        const int py = row(k);
        if (py < topRow) {
            topRow = py;
            topIndex = k;
        }
        if (py > bottomRow) {
            bottomRow = py;
            bottomIndex = k;
        }
        if (++counter == d) {
            counter = 0;
            emit(px);
            topRow = NO_TOP;
            bottomRow = NO_BOTTOM;
        }
    }
    if (counter != 0) { // a group is pending: finish it and end on the last sample
        const int px = sc.MapX(end - 1);
        emit(px);
        pen.Vertex(px, row(end - 1));
    }
}

// Zoomed in to more than a pixel per sample, each sample of the visible window gets a
// small square in the trace's colour, so the operator sees where the samples are and
// where the line only joins them.
struct CSampleMarks {
    CCanvas& canvas;
    CBrush brush;
};

template <typename Sample>
void DrawSampleMarks(CSampleMarks& marks, const CXYScaling& sc, const Sample* v, std::int32_t n)
{
    std::int32_t first = 0, end = 0;
    SamplesBetween(sc.XMin(), sc.XMax(), n, first, end);
    for (std::int32_t k = first; k < end; ++k) {
        const int px = sc.MapX(k), py = sc.MapY(static_cast<double>(v[k]));
        if (px < sc.Left() || px > sc.Right() || py < sc.Top() || py > sc.Bottom()) continue;
        const CRect r{std::max(px - 1, sc.Left()), std::max(py - 1, sc.Top()),
                      std::min(px + 2, sc.Right() + 1), std::min(py + 2, sc.Bottom() + 1)};
        marks.canvas.FillRect(r, marks.brush);
    }
}

bool HasXArray(const CXYTraceSlot& s)
{
    return (s.nXState == XY_X_INT16 && s.pXInt16) || (s.nXState == XY_X_DOUBLE && s.pXDouble);
}

// Draws slot s against the first usable x source: its own x values, its x offset, slot
// 1's x values (the shared x axis), else the sample index.
template <typename Sample>
void DrawTrace(CTracePen& pen, const CXYScaling& sc, const CXYDisplayModel& m,
               const CXYTraceSlot& s, const Sample* v, CSampleMarks* marks = nullptr)
{
    const std::int32_t n = s.nTraceCount;
    const CXYTraceSlot& shared = m.Slot(0);
    const CXYTraceSlot* xs = nullptr;
    if (HasXArray(s) && n <= s.nXCount)
        xs = &s;
    else if (s.nXState == XY_X_OFFSET && s.pXDouble) {
        const double u = s.pXDouble[0];
        DrawAgainstX(pen, sc, v, n, [u](std::int32_t k) { return k + u; });
        return;
    } else if (HasXArray(shared) && n <= shared.nXCount)
        xs = &shared;

    if (!xs) {
        DrawIndexWindow(pen, sc, v, n);
        if (marks != nullptr) DrawSampleMarks(*marks, sc, v, n);
    } else if (xs->nXState == XY_X_INT16)
        DrawAgainstX(pen, sc, v, n,
                     [p = xs->pXInt16.get()](std::int32_t k) { return static_cast<double>(p[k]); });
    else
        DrawAgainstX(pen, sc, v, n, [p = xs->pXDouble.get()](std::int32_t k) { return p[k]; });
}

// The strip along the top of the plot while zoomed: the whole record dark, the part in
// view bright, at least two pixels wide so it never vanishes.
constexpr int STRIP_HEIGHT = 3;

void DrawViewStrip(CCanvas& c, const CXYScaling& sc, const CXYView& view)
{
    const int left = sc.Left(), right = sc.Right() + 1, top = sc.Top();
    const double record = view.RecordMax() - view.RecordMin();
    const double width = right - left;
    int a = left + static_cast<int>(std::floor((view.XMin() - view.RecordMin()) / record * width));
    int b = left + static_cast<int>(std::ceil((view.XMax() - view.RecordMin()) / record * width));
    a = std::clamp(a, left, right);
    b = std::clamp(b, left, right);
    if (b - a < 2) {
        b = std::min(a + 2, right);
        a = std::max(b - 2, left);
    }
    c.FillRect(CRect{left, top, right, top + STRIP_HEIGHT}, CBrush::Solid(MakeRgb(64, 64, 64)));
    c.FillRect(CRect{a, top, b, top + STRIP_HEIGHT}, CBrush::Solid(MakeRgb(200, 200, 200)));
}

// A dashed line along a column or a row, drawn as short solid strokes so that every
// surface shows the same dashes. The picked cursor has longer dashes.
void DashedLine(CCanvas& c, bool vertical, int at, int from, int to, bool picked)
{
    const int on = picked ? 6 : 3, off = picked ? 2 : 3;
    for (int p = from; p < to; p += on + off) {
        const int e = std::min(p + on, to);
        if (vertical)
            Line(c, at, p, at, e);
        else
            Line(c, p, at, e, at);
    }
}

void DrawCursors(CCanvas& c, const CXYScaling& sc, const CXYCursors& cursors)
{
    for (int id = XY_CURSOR_T1; id <= XY_CURSOR_V2; ++id) {
        if (!cursors.IsOn(id)) continue;
        const bool time = id <= XY_CURSOR_T2;
        const bool picked = cursors.Selected() == id;
        c.SelectPen(CPen::Solid(time ? XY_TIME_CURSOR_COLOUR : XY_VOLT_CURSOR_COLOUR, 1));
        if (time) {
            const int px = sc.MapX(cursors.Position(id));
            if (px >= sc.Left() && px <= sc.Right())
                DashedLine(c, true, px, sc.Top(), sc.Bottom() + 1, picked);
        } else {
            const int py = sc.MapY(cursors.Position(id));
            if (py >= sc.Top() && py <= sc.Bottom())
                DashedLine(c, false, py, sc.Left(), sc.Right() + 1, picked);
        }
    }
    c.SelectPen(STOCK_WHITE_PEN);
}

// The readout in the top left corner of the plot, a line each, on black so it stays
// readable over the traces; times and levels in the cursors' colours, each channel's
// values in its trace's colour. Clipped to the plot.
void DrawReadout(CCanvas& c, const CXYScaling& sc, const CXYDisplayModel& m,
                 const CXYCursors& cursors, bool zoomed)
{
    const CXYCursorReadout r = cursors.Readout(m);
    const std::vector<std::string> lines = ReadoutLines(r);
    const CRect clip{sc.Left(), sc.Top(), sc.Right() + 1, sc.Bottom() + 1};
    const CFont entryFont = c.SelectFont(CFont{"DejaVu Sans", 7, false, false});
    const BkMode entryMode = c.SetBkMode(BkMode::Opaque);
    const ColorRef entryBk = c.SetBkColor(XY_READOUT_BACKGROUND);
    const ColorRef entryText = c.SetTextColor(XY_TIME_CURSOR_COLOUR);
    int y = sc.Top() + 2 + (zoomed ? STRIP_HEIGHT : 0);
    // The lines come in this order: time lines, the level line, the channels' lines.
    std::size_t i = 0;
    auto put = [&](ColorRef colour) {
        c.SetTextColor(colour);
        c.DrawText(sc.Left() + 3, y, lines[i], &clip);
        y += c.GetTextExtent(lines[i]).cy;
        ++i;
    };
    if (r.bTime) {
        put(XY_TIME_CURSOR_COLOUR);
        put(XY_TIME_CURSOR_COLOUR);
    }
    if (r.bVolt) put(XY_VOLT_CURSOR_COLOUR);
    for (int ch = 0; ch < 2 && i < lines.size(); ++ch)
        if (r.channel[ch].bValid) put(m.Slot(ch).crTrace);
    c.SetTextColor(entryText);
    c.SetBkColor(entryBk);
    c.SetBkMode(entryMode);
    c.SelectFont(entryFont);
}

} // namespace

bool CXYDisplayRenderer::WantsDrawing(XYDrawAction action, unsigned itemState)
{
    if (action == XYDrawAction::Focus) return false;
    if (action == XYDrawAction::Select &&
        (itemState == XY_ITEM_FOCUS || itemState == (XY_ITEM_SELECTED | XY_ITEM_FOCUS)))
        return false;
    return true;
}

void CXYDisplayRenderer::DrawItem(CCanvas& canvas, const CXYDisplayModel& model,
                                  const CRect& client, XYDrawAction action, unsigned itemState)
{
    if (WantsDrawing(action, itemState)) Draw(canvas, model, client);
}

ColorRef CXYDisplayRenderer::AxisColour(ColorRef gridColour)
{
    const unsigned r = RedOf(gridColour), g = GreenOf(gridColour), b = BlueOf(gridColour);
    unsigned m = r > g ? r : g;
    m = m > b ? m : b;
    if (m == 0) return MakeRgb(64, 64, 64);
    if (m > 128) return MakeRgb(r / 2, g / 2, b / 2);
    return MakeRgb(r + r / 2, g + g / 2, b + b / 2);
}

void CXYDisplayRenderer::PlotRect(const CRect& client, int& left, int& top, int& right, int& bottom)
{
    left = client.left + 6;
    top = client.top + 6;
    right = client.right - 6;
    bottom = client.bottom - 6;
}

CXYScaling CXYDisplayRenderer::Scaling(const CXYDisplayModel& model, const CRect& client,
                                       const CXYView* view)
{
    int left, top, right, bottom;
    PlotRect(client, left, top, right, bottom);
    if (view != nullptr && view->IsZoomed())
        return CXYScaling(model, view->XMin(), view->XMax(), left, top, right, bottom);
    return CXYScaling(model, left, top, right, bottom);
}

void CXYDisplayRenderer::Draw(CCanvas& canvas, const CXYDisplayModel& model, const CRect& client)
{
    Draw(canvas, model, client, CXYOverlay{});
}

void CXYDisplayRenderer::Draw(CCanvas& canvas, const CXYDisplayModel& model, const CRect& client,
                              const CXYOverlay& overlay)
{
    const CPen shadow = CPen::Solid(GetStdColor(STD_BTN_SHADOW), 4);
    const CPen highlight = CPen::Solid(GetStdColor(STD_BTN_HIGHLIGHT), 4);
    const CPen black = CPen::Solid(GetStdColor(STD_BLACK), 1);
    const CPen axisPen = CPen::Solid(AxisColour(model.GetGridColour()), 1);
    const CPen gridPen = CPen::Solid(model.GetGridColour(), 1);

    // Background, outlined in the pen the surface came with.
    const CBrush entryBrush = canvas.SelectBrush(StockBrush(model.GetBackgroundBrush()));
    canvas.Rectangle(client);

    const CPen entryPen = canvas.SelectPen(shadow);
    DrawFrame(canvas, client, shadow, highlight, black);

    const bool zoomed = overlay.pView != nullptr && overlay.pView->IsZoomed();
    const CXYScaling sc = Scaling(model, client, overlay.pView);

    // A plot without a pixel has nothing to show; a range without a scale (equal ends, or
    // not finite) gets its frame and grid but no traces. A reversed range draws mirrored.
    if (sc.PlotNonEmpty()) {
        DrawGrid(canvas, model, sc, axisPen, gridPen);
        if (sc.XHasScale() && sc.YHasScale()) {
            // Marks only while zoomed in past a pixel per sample: the default picture
            // stays as it always was, whatever the sample count.
            const bool marks = zoomed && sc.XScale() > 1.0;
            for (int i = 0; i < XY_SLOT_COUNT; ++i) {
                const CXYTraceSlot& s = model.Slot(i);
                const bool int16 = s.nTraceState == XY_TRACE_INT16 && s.pTraceInt16;
                const bool dbl = s.nTraceState == XY_TRACE_DOUBLE && s.pTraceDouble;
                if (!int16 && !dbl) continue;
                canvas.SelectPen(CPen::Solid(s.crTrace, 1));
                CTracePen pen(canvas, sc);
                CSampleMarks sampleMarks{canvas, CBrush::Solid(s.crTrace)};
                CSampleMarks* pMarks = marks ? &sampleMarks : nullptr;
                if (int16)
                    DrawTrace(pen, sc, model, s, s.pTraceInt16.get(), pMarks);
                else
                    DrawTrace(pen, sc, model, s, s.pTraceDouble.get(), pMarks);
            }
        }
        if (zoomed) DrawViewStrip(canvas, sc, *overlay.pView);
        if (overlay.pCursors != nullptr && overlay.pCursors->AnyOn() && sc.XHasScale() &&
            sc.YHasScale()) {
            DrawCursors(canvas, sc, *overlay.pCursors);
            DrawReadout(canvas, sc, model, *overlay.pCursors, zoomed);
        }
    }

    canvas.SelectPen(entryPen);
    canvas.SelectBrush(entryBrush);
}
