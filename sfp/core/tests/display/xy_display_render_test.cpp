#include "display/xy_display_render.h"

#include "support/panel_plot.h"
#include "support/recording_canvas.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

// The panel's display (the plot's edges are in panel_plot.h).
const CRect CLIENT{0, 0, 299, 227};

constexpr ColorRef YELLOW = 0x0200FFFF;
constexpr ColorRef CYAN = 0x02FFFF00;
constexpr ColorRef GREY = 0x00808080;

// What the panel sets after a reading of `count` samples.
void PanelSettings(CXYDisplayModel& m, int count)
{
    m.SetGrid(GREY, count / 5, 0, 0.0, 16384.0, 1, -32768.0);
    m.SetAxisRange(0.0, count, -32768.0, 65536.0);
}

// Slot 1 shown with these samples, on the panel's settings.
void PanelTrace(CXYDisplayModel& m, const std::vector<std::int16_t>& v)
{
    PanelSettings(m, static_cast<int>(v.size()));
    m.ShowTrace(1, true);
    m.SetTraceInt16(1, static_cast<std::int32_t>(v.size()), v.data());
}

std::vector<CPathStep> DrawPath(const CXYDisplayModel& m, ColorRef colour,
                                const CRect& client = CLIENT)
{
    CRecordingCanvas canvas;
    CXYDisplayRenderer::Draw(canvas, m, client);
    return canvas.Path(colour);
}

std::vector<CPathStep> Lines(std::initializer_list<std::array<int, 4>> lines)
{
    std::vector<CPathStep> out;
    for (const auto& l : lines) {
        out.push_back(PathMove(l[0], l[1]));
        out.push_back(PathLine(l[2], l[3]));
    }
    return out;
}

TEST(XYDisplayRender, OnlyFocusAndPressedLookRequestsAreIgnored)
{
    CRecordingUi ui;
    CXYDisplayModel m;
    struct Case {
        XYDrawAction action;
        unsigned state;
        bool draws;
    };
    for (const Case& c :
         {Case{XYDrawAction::Focus, 0x10, false}, Case{XYDrawAction::Focus, 0, false},
          Case{XYDrawAction::Select, 0x10, false}, Case{XYDrawAction::Select, 0x11, false},
          Case{XYDrawAction::Select, 0x01, true}, Case{XYDrawAction::Select, 0, true},
          Case{XYDrawAction::DrawEntire, 0x11, true}}) {
        CRecordingCanvas canvas;
        CXYDisplayRenderer::DrawItem(canvas, m, CLIENT, c.action, c.state);
        EXPECT_EQ(!canvas.Ops().empty(), c.draws)
            << static_cast<int>(c.action) << " state " << c.state;
    }
}

TEST(XYDisplayRender, BackgroundAndSunkenBevelAndTheEntryPenIsGivenBack)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(10, 20, 30);
    ui.highlight = MakeRgb(200, 210, 220);
    CXYDisplayModel m;
    CRecordingCanvas canvas;
    CXYDisplayRenderer::Draw(canvas, m, CLIENT);
    const auto& ops = canvas.Ops();
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[0].kind, CCanvasOp::Kind::SelectBrush);
    EXPECT_EQ(ops[0].brush, CBrush::Solid(0));
    EXPECT_EQ(ops[1].kind, CCanvasOp::Kind::Rectangle);
    EXPECT_EQ(ops[1].rect, CLIENT);
    EXPECT_EQ(ops[1].pen, CPen::Solid(0, 1)); // outlined in the surface's own pen

    const int L = 0, T = 0, R = 299, B = 227;
    EXPECT_EQ(canvas.Path(ui.shadow), Lines({{L + 2, B, L + 2, T}, {L, T + 2, R, T + 2}}));
    EXPECT_EQ(canvas.Path(ui.highlight),
              Lines({{R - 2, T + 5, R - 2, B}, {R, B - 2, L + 5, B - 2}}));
    for (const CCanvasOp& op : ops) {
        if (op.kind == CCanvasOp::Kind::LineTo && op.pen.crColor == ui.shadow) {
            EXPECT_EQ(op.pen.nWidth, 4);
        }
    }
    const std::vector<CPathStep> black{
        PathMove(L, B),     PathLine(L, T),         PathLine(R - 1, T), PathLine(R - 1, B - 1),
        PathLine(L, B - 1), PathLine(L + 4, B - 4), PathMove(L, T),     PathLine(L + 4, T + 4),
        PathMove(R, T),     PathLine(R - 4, T + 4), PathMove(R, B),     PathLine(R - 4, B - 4),
        PathMove(4, 223),   PathLine(4, 4),         PathLine(295, 4),   PathLine(295, 223),
        PathLine(4, 223)};
    EXPECT_EQ(canvas.Path(0), black);

    EXPECT_EQ(canvas.CurrentPen(), CPen::Solid(0, 1));
    EXPECT_EQ(canvas.CurrentBrush(), CBrush::Solid(0x00FFFFFF));
}

TEST(XYDisplayRender, PanelGridForAThousandSamples)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(90, 91, 92); // not the grey of the grid
    CXYDisplayModel m;
    PanelSettings(m, 1000);
    CRecordingCanvas canvas;
    CXYDisplayRenderer::Draw(canvas, m, CLIENT);

    // Axes in the axis colour of grey: the vertical one at x = 0 on the left column, the
    // horizontal one at -32768 on the bottom row.
    EXPECT_EQ(canvas.Path(MakeRgb(192, 192, 192)),
              Lines({{LEFT, BOTTOM, LEFT, TOP}, {LEFT, BOTTOM, RIGHT, BOTTOM}}));

    // Hand-worked: xScale = 286/1000, so the lines at 200 .. 1000 stand at 6 + 57.2 k
    // (the last one, 292, on right - 1). yScale = -214/65536: a grid step of 16384 is
    // 53.5 rows, a minor step 26.75; the ticks at -24576, -8192, 8192, 24576 are at rows
    // 194.25, 140.75, 87.25, 33.75; the grid lines at -16384 .. 32768 at 167.5, 114,
    // 60.5 and 7 (= top + 1).
    const int columns[] = {63, 120, 178, 235, 292};
    std::vector<CPathStep> expected;
    for (int row : {194, 141, 87, 34}) {
        auto add = Lines({{LEFT, row, LEFT + 3, row}, {RIGHT - 3, row, RIGHT, row}});
        expected.insert(expected.end(), add.begin(), add.end());
        // Dashes across the grid lines at least 3 pixels inside the edge: not at 292.
        for (int col : {63, 120, 178, 235})
            for (const CPathStep& s : Lines({{col - 3, row, col + 3, row}}))
                expected.push_back(s);
    }
    for (int col : columns)
        for (const CPathStep& s : Lines({{col, BOTTOM, col, TOP}}))
            expected.push_back(s);
    for (int row : {167, 114, 60, 7})
        for (const CPathStep& s : Lines({{LEFT, row, RIGHT, row}}))
            expected.push_back(s);
    EXPECT_EQ(canvas.Path(GREY), expected);
}

int VerticalGridLines(const std::vector<CPathStep>& path, std::vector<int>* columns = nullptr)
{
    int n = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (path[i] == PathMove(path[i].pt.x, BOTTOM) &&
            path[i + 1] == PathLine(path[i].pt.x, TOP)) {
            ++n;
            if (columns) columns->push_back(path[i].pt.x);
        }
    return n;
}

TEST(XYDisplayRender, FewSamplesGiveNoOrUnitVerticalGrid)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(90, 91, 92); // not the grey of the grid
    for (int count : {0, 1, 4}) {
        CXYDisplayModel m;
        PanelSettings(m, count); // step count / 5 = 0: no vertical grid lines
        EXPECT_EQ(VerticalGridLines(DrawPath(m, GREY)), 0) << count;
    }
    CXYDisplayModel m;
    PanelSettings(m, 7); // step 1: a line at every whole x from 1 to 7
    std::vector<int> cols;
    EXPECT_EQ(VerticalGridLines(DrawPath(m, GREY), &cols), 7);
    ASSERT_EQ(cols.size(), 7u);
    EXPECT_EQ(cols.back(), RIGHT - 1);
    EXPECT_EQ(cols.front(), LEFT + 41); // 286 / 7 = 40.857 pixels per step
}

TEST(XYDisplayRender, MinorXTicksWithDashesAcrossTheMinorYLevels)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(90, 91, 92); // not the grey of the grid
    CXYDisplayModel m;
    // One x unit and one y unit per pixel (x 0..286, y 0..214); origin at x 0, y 107,
    // so the horizontal axis runs through the middle of the plot, on row 114.
    m.SetAxisRange(0.0, 286.0, 0.0, 214.0);
    m.SetGrid(GREY, 100.0, 1, 0.0, 100.0, 0, 107.0);
    const std::vector<CPathStep> path = DrawPath(m, GREY);
    // Minor x ticks at 50, 150, 250 (counter 0 at 100, 200); y levels at 107 - 100,
    // 107, 207: rows 214, 114, 14.
    std::vector<CPathStep> expected;
    for (int x : {56, 156, 256}) {
        auto add = Lines({{x, BOTTOM, x, BOTTOM - 3}, {x, TOP + 3, x, TOP}});
        expected.insert(expected.end(), add.begin(), add.end());
        // From the axis itself upwards (a dash crosses the axis), then downwards.
        for (int row : {114, 14, 214})
            for (const CPathStep& s : Lines({{x, row - 3, x, row + 3}}))
                expected.push_back(s);
    }
    for (int x : {106, 206})
        for (const CPathStep& s : Lines({{x, BOTTOM, x, TOP}}))
            expected.push_back(s);
    for (int row : {14, 214})
        for (const CPathStep& s : Lines({{LEFT, row, RIGHT, row}}))
            expected.push_back(s);
    EXPECT_EQ(path, expected);
    EXPECT_EQ(DrawPath(m, MakeRgb(192, 192, 192)),
              Lines({{LEFT, BOTTOM, LEFT, TOP}, {LEFT, 114, RIGHT, 114}}));
}

TEST(XYDisplayRender, MinorYTicksDashAcrossGridLinesButNotAcrossTheAxis)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(90, 91, 92);
    CXYDisplayModel m;
    // The vertical axis at x = 143, column 149; grid lines 100 pixels either side.
    m.SetAxisRange(0.0, 286.0, 0.0, 214.0);
    m.SetGrid(GREY, 100.0, 0, 143.0, 100.0, 1, 0.0);
    const std::vector<CPathStep> path = DrawPath(m, GREY);
    // Minor y levels at 50 and 150 (rows 171, 71): ticks on both edges, dashes at 49, 249.
    for (int row : {171, 71}) {
        const auto has = [&](const std::vector<CPathStep>& seg) {
            return std::search(path.begin(), path.end(), seg.begin(), seg.end()) != path.end();
        };
        EXPECT_TRUE(has(Lines({{LEFT, row, LEFT + 3, row}}))) << row;
        EXPECT_TRUE(has(Lines({{RIGHT - 3, row, RIGHT, row}}))) << row;
        EXPECT_TRUE(has(Lines({{46, row, 52, row}}))) << row;
        EXPECT_TRUE(has(Lines({{246, row, 252, row}}))) << row;
        EXPECT_FALSE(has(Lines({{146, row, 152, row}}))) << "no dash on the axis, row " << row;
    }
}

TEST(XYDisplayRender, AxisColourFollowsTheGridColour)
{
    EXPECT_EQ(CXYDisplayRenderer::AxisColour(MakeRgb(0, 0, 0)), MakeRgb(64, 64, 64));
    EXPECT_EQ(CXYDisplayRenderer::AxisColour(MakeRgb(255, 255, 255)), MakeRgb(127, 127, 127));
    EXPECT_EQ(CXYDisplayRenderer::AxisColour(MakeRgb(128, 128, 128)), MakeRgb(192, 192, 192));
    EXPECT_EQ(CXYDisplayRenderer::AxisColour(MakeRgb(129, 20, 0)), MakeRgb(64, 10, 0));
    EXPECT_EQ(CXYDisplayRenderer::AxisColour(MakePaletteRgb(0, 100, 1)), MakeRgb(0, 150, 1));

    CRecordingUi ui;
    CXYDisplayModel m;
    m.SetGrid(MakeRgb(0, 0, 0), 0.0, 0, 0.0, 0.0, 0, 0.0);
    EXPECT_EQ(DrawPath(m, MakeRgb(64, 64, 64)),
              Lines({{LEFT, BOTTOM, LEFT, TOP}, {LEFT, BOTTOM, RIGHT, BOTTOM}}));
}

// ----- traces ------------------------------------------------------------------------

TEST(XYDisplayRender, AThousandSamplesAreDrawnWithoutThinning)
{
    CRecordingUi ui;
    std::vector<std::int16_t> v(1000);
    for (int k = 0; k < 1000; ++k)
        v[k] = static_cast<std::int16_t>(20000 * std::sin(k * 0.05));
    CXYDisplayModel m;
    PanelTrace(m, v);
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
    std::vector<CPathStep> expected;
    for (int k = 0; k < 1000; ++k)
        expected.push_back(CPathStep{k != 0, CPoint{sc.MapX(k), sc.MapY(v[k])}});
    EXPECT_EQ(DrawPath(m, YELLOW), expected);
}

TEST(XYDisplayRender, TwentyThousandSamplesBecomeOneStrokePerGroupOf69)
{
    CRecordingUi ui;
    // Every group of d = 20000 / 288 = 69 samples (samples 69(g-1)+1 .. 69g; the first
    // group also holds sample 0) has one peak and one trough; odd groups peak first.
    constexpr int N = 20000, D = 69;
    std::vector<std::int16_t> v(N, 0);
    auto peakOf = [](int g) { return static_cast<std::int16_t>(1000 + 37 * g); };
    auto troughOf = [](int g) { return static_cast<std::int16_t>(-2000 - 41 * g); };
    auto firstOf = [&](int g) { return D * (g - 1) + 1; };
    const int groups = (N - 1) / D; // 289 whole groups, then 58 samples pending
    for (int g = 1; g <= groups + 1; ++g) {
        const int a = firstOf(g) + 5, b = firstOf(g) + 40;
        v[g % 2 ? a : b] = peakOf(g);
        v[g % 2 ? b : a] = troughOf(g);
    }
    v[N - 1] = 123;
    CXYDisplayModel m;
    PanelTrace(m, v);
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);

    std::vector<CPathStep> expected{PathMove(LEFT, sc.MapY(0))};
    for (int g = 1; g <= groups + 1; ++g) {
        const int px = sc.MapX(g <= groups ? D * g : N - 1);
        const int first = sc.MapY(g % 2 ? peakOf(g) : troughOf(g));
        const int second = sc.MapY(g % 2 ? troughOf(g) : peakOf(g));
        expected.push_back(PathLine(px, first));
        expected.push_back(PathLine(px, second));
    }
    expected.push_back(PathLine(RIGHT - 1, sc.MapY(123))); // the last sample itself
    const std::vector<CPathStep> path = DrawPath(m, YELLOW);
    EXPECT_EQ(path, expected);
    EXPECT_EQ(path.size(), 1u + 2 * 290 + 1);
    EXPECT_EQ(path[2 * groups].pt.x, sc.MapX(D * groups));
}

TEST(XYDisplayRender, TheLastSampleEndsATrailingGroupAndNothingFollowsAWholeOne)
{
    CRecordingUi ui;
    // d = 69 for all three. After sample 0, 19872 samples are exactly 288 whole groups;
    // 19873 leave one sample pending, 19999 leave 58.
    for (const int n : {19873, 19874, 20000}) {
        std::vector<std::int16_t> v(n);
        for (int k = 0; k < n; ++k)
            v[k] = static_cast<std::int16_t>((k % 97) * 300 - 15000);
        v[n - 1] = 31000;
        CXYDisplayModel m;
        PanelTrace(m, v);
        const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
        const int groups = (n - 1) / 69, pending = (n - 1) % 69;
        const std::vector<CPathStep> path = DrawPath(m, YELLOW);
        ASSERT_EQ(path.size(), 1u + 2 * groups + (pending ? 3 : 0)) << n;
        const CPathStep last = PathLine(sc.MapX(n - 1), sc.MapY(v[n - 1]));
        EXPECT_EQ(path.back(), last) << n;
        if (pending) { // the trailing group's stroke, then the last sample itself
            EXPECT_EQ(path[path.size() - 2].pt.x, last.pt.x) << n;
        }
    }
}

TEST(XYDisplayRender, AGroupOfEqualRowsGivesThatRowTwice)
{
    CRecordingUi ui;
    const std::vector<std::int16_t> v(20000, 5000);
    CXYDisplayModel m;
    PanelTrace(m, v);
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
    const int row = sc.MapY(5000);
    const std::vector<CPathStep> path = DrawPath(m, YELLOW);
    ASSERT_EQ(path.size(), 582u);
    for (std::size_t i = 1; i < path.size(); ++i) {
        EXPECT_EQ(path[i], PathLine(path[i].pt.x, row)) << i;
        if (i % 2 == 0 && i < 580) { // the two vertices of a group share its last column
            EXPECT_EQ(path[i].pt.x, path[i - 1].pt.x);
        }
    }
}

TEST(XYDisplayRender, ATraceLeavingThroughTheTopShowsAGapAlongTheBorder)
{
    CRecordingUi ui;
    CXYDisplayModel m;
    m.SetAxisRange(0.0, 9.0, -100.0, 200.0); // y from -100 to 100
    const std::int16_t v[10] = {0, 50, 150, 300, 120, 60, -20, -500, -500, 10};
    m.ShowTrace(2, true);
    m.SetTraceInt16(2, 10, v);
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
    auto at = [&](int k) { return CPoint{sc.MapX(k), sc.MapY(v[k])}; };
    ASSERT_GT(at(1).y, TOP);
    const std::vector<CPathStep> expected{
        PathMove(at(0).x, at(0).y), PathLine(at(1).x, at(1).y),
        PathLine(at(2).x, TOP), // up to the top edge at the first outside vertex
        PathMove(at(3).x, TOP),     PathMove(at(4).x, TOP), // nothing along the edge
        PathLine(at(5).x, at(5).y),                         // from the edge back down inside
        PathLine(at(6).x, at(6).y), PathLine(at(7).x, BOTTOM),
        PathMove(at(8).x, BOTTOM),  PathLine(at(9).x, at(9).y)};
    EXPECT_EQ(DrawPath(m, CYAN), expected);
}

TEST(XYDisplayRender, XSourcesOwnOffsetSharedAndIndexWindow)
{
    CRecordingUi ui;
    std::vector<std::int16_t> y(1000), x1(1000), shortX(50);
    for (int k = 0; k < 1000; ++k) {
        y[k] = static_cast<std::int16_t>((k * 7919) % 60000 - 30000);
        x1[k] = static_cast<std::int16_t>(999 - k); // slot 1's axis runs backwards
    }
    auto base = [&](CXYDisplayModel& m) {
        PanelSettings(m, 1000);
        m.ShowTrace(2, true);
        m.SetTraceInt16(2, 1000, y.data());
    };
    CXYDisplayModel plain;
    base(plain);
    const CXYScaling sc(plain, LEFT, TOP, RIGHT, BOTTOM);
    const std::vector<CPathStep> byIndex = DrawPath(plain, CYAN);
    ASSERT_EQ(byIndex.size(), 1000u);
    EXPECT_EQ(byIndex.front().pt.x, LEFT);

    // Slot 1's x values are too few for slot 2: slot 2 falls back to its sample index.
    CXYDisplayModel shortShared;
    base(shortShared);
    shortShared.SetXInt16(1, 50, shortX.data());
    EXPECT_EQ(DrawPath(shortShared, CYAN), byIndex);

    // Its own x values, too few of them, do not count either.
    shortShared.SetXInt16(2, 50, shortX.data());
    EXPECT_EQ(DrawPath(shortShared, CYAN), byIndex);

    // Enough of them: slot 2 is drawn against slot 1's x values.
    CXYDisplayModel shared;
    base(shared);
    shared.SetXInt16(1, 1000, x1.data());
    const std::vector<CPathStep> bySharedX = DrawPath(shared, CYAN);
    ASSERT_EQ(bySharedX.size(), 1000u);
    EXPECT_EQ(bySharedX.front(), PathMove(sc.MapX(999), sc.MapY(y[0])));
    EXPECT_EQ(bySharedX.back(), PathLine(LEFT, sc.MapY(y[999])));

    // Its own offset wins over the shared axis: x = k + 10.
    shared.SetXOffset(2, 10.0);
    const std::vector<CPathStep> byOffset = DrawPath(shared, CYAN);
    ASSERT_EQ(byOffset.size(), 1000u);
    EXPECT_EQ(byOffset[0].pt.x, sc.MapX(10));
    EXPECT_EQ(byOffset[999], PathMove(RIGHT, sc.MapY(y[999]))); // x = 1009: clamped

    // Own double x values, enough of them.
    std::vector<double> ownX(1000, 500.0);
    shared.SetXDouble(2, 1000, ownX.data());
    for (const CPathStep& s : DrawPath(shared, CYAN))
        EXPECT_EQ(s.pt.x, sc.MapX(500));
}

TEST(XYDisplayRender, AnOffsetSlotLeftWithoutItsArrayIsDrawnByIndex)
{
    // Regression: a failed x allocation on a slot holding an offset leaves x state 8 with
    // no array; drawing must not read the missing offset.
    CRecordingUi ui;
    std::vector<std::int16_t> y(1000, 100);
    CXYDisplayModel m;
    PanelSettings(m, 1000);
    m.ShowTrace(3, true);
    m.SetTraceInt16(3, 1000, y.data());
    m.SetXOffset(3, 10.0);
    m.SetAllocationGate([](std::size_t) { return false; });
    EXPECT_FALSE(m.SetXInt16(3, 1000, y.data()));
    ASSERT_EQ(m.Slot(2).nXState, 8);
    ASSERT_FALSE(m.Slot(2).pXDouble);
    const std::vector<CPathStep> path = DrawPath(m, 0x020000FF);
    ASSERT_EQ(path.size(), 1000u);
    EXPECT_EQ(path.front().pt.x, LEFT);
}

TEST(XYDisplayRender, HiddenAndEmptySlotsAreNotDrawnAndLaterSlotsLieOnTop)
{
    CRecordingUi ui;
    const std::vector<std::int16_t> v(100, 0);
    CXYDisplayModel m;
    PanelSettings(m, 100);
    m.SetTraceInt16(1, 100, v.data()); // hidden: never shown
    m.ShowTrace(3, true);              // shown, no data
    m.ShowTrace(2, true);
    m.SetTraceInt16(2, 100, v.data());
    m.ShowTrace(4, true);
    m.SetTraceInt16(4, 100, v.data());
    CRecordingCanvas canvas;
    CXYDisplayRenderer::Draw(canvas, m, CLIENT);
    std::vector<ColorRef> tracePens;
    for (const CCanvasOp& op : canvas.Ops())
        if (op.kind == CCanvasOp::Kind::SelectPen && (op.pen.crColor >> 24) == 0x02)
            tracePens.push_back(op.pen.crColor);
    EXPECT_EQ(tracePens, (std::vector<ColorRef>{CYAN, 0x0200FF00}));
}

TEST(XYDisplayRender, DegeneratePlotsAndWindowsDrawFrameAndBackgroundOnly)
{
    CRecordingUi ui;
    const std::vector<std::int16_t> v(5000, 100);
    struct Case {
        CRect client;
        double x0, xs, y0, ys;
    };
    const Case cases[] = {
        {{0, 0, 11, 227}, 0, 5000, -32768, 65536}, // plot narrower than one pixel
        {{0, 0, 0, 0}, 0, 5000, -32768, 65536},
        {{5, 5, 3, 2}, 0, 5000, -32768, 65536}, // inverted client rectangle
        {CLIENT, 100, 0, -32768, 65536},        // xMax = xMin
        {CLIENT, 0, 5000, 7, 0},                // yMax = yMin
        {CLIENT, 0, NAN, 0, 1},
        {CLIENT, 0, 5000, INFINITY, 1},
    };
    for (const Case& c : cases) {
        CXYDisplayModel m;
        m.SetGrid(GREY, 1000.0, 3, 0.0, 16384.0, 1, -32768.0);
        m.SetAxisRange(c.x0, c.xs, c.y0, c.ys);
        m.ShowTrace(1, true);
        m.SetTraceInt16(1, 5000, v.data());
        CRecordingCanvas canvas;
        CXYDisplayRenderer::Draw(canvas, m, c.client);
        EXPECT_TRUE(canvas.Path(YELLOW).empty()) << c.client.right << " " << c.xs;
        EXPECT_EQ(canvas.Count(CCanvasOp::Kind::Rectangle), 1u);
        EXPECT_EQ(canvas.Path(0).size(), 17u); // the whole black part of the bevel
    }
}

// A reversed range is no fault: the mapping mirrors the plot and the traces follow it.
// Only the grid and the axes need a range that grows (they are left out here).
TEST(XYDisplayRender, ReversedRangesMirrorTheTracesAndLeaveOutTheGrid)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(90, 91, 92);  // not the grey of the grid
    const CRect client{0, 0, 21, 21}; // plot columns and rows 6 .. 15
    const std::int16_t v[] = {0, 50};
    {
        CXYDisplayModel m;
        m.SetGrid(GREY, 1.0, 1, 0.0, 20.0, 1, 0.0);
        m.SetAxisRange(0, 4, 100, -200); // y from 100 down to -100
        m.ShowTrace(1, true);
        m.SetTraceInt16(1, 2, v);
        CRecordingCanvas canvas;
        CXYDisplayRenderer::Draw(canvas, m, client);
        EXPECT_EQ(canvas.Path(YELLOW), (std::vector<CPathStep>{PathMove(6, 11), PathLine(8, 13)}));
        // x grows: its axis and grid lines stand; y is reversed: no horizontal line at all.
        int vertical = 0;
        for (const CSegment& seg : canvas.Segments())
            if (seg.pen.crColor == GREY) {
                EXPECT_EQ(seg.from.x, seg.to.x) << seg.from.y << " " << seg.to.y;
                ++vertical;
            }
        EXPECT_GT(vertical, 0);
    }
    {
        CXYDisplayModel m;
        m.SetGrid(GREY, 1.0, 1, 0.0, 20.0, 1, 0.0);
        m.SetAxisRange(4, -4, -100, 200); // x from 4 down to 0, against own x values
        const std::int16_t x[] = {0, 3};
        m.SetXInt16(1, 2, x);
        m.ShowTrace(1, true);
        m.SetTraceInt16(1, 2, v);
        CRecordingCanvas canvas;
        CXYDisplayRenderer::Draw(canvas, m, client);
        EXPECT_EQ(canvas.Path(YELLOW), (std::vector<CPathStep>{PathMove(14, 11), PathLine(8, 9)}));
        int horizontal = 0;
        for (const CSegment& seg : canvas.Segments())
            if (seg.pen.crColor == GREY) {
                EXPECT_EQ(seg.from.y, seg.to.y) << seg.from.x << " " << seg.to.x;
                ++horizontal;
            }
        EXPECT_GT(horizontal, 0);
    }
}

// Grid walks finer than a pixel are drawn as the arithmetic gives, down to a quarter pixel.
TEST(XYDisplayRender, MinorStepsFinerThanAPixelStillTick)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(90, 91, 92); // not the grey of the grid
    const CRect client{0, 0, 21, 21};
    auto bottomTicks = [&](int minorTicks) {
        CXYDisplayModel m;
        m.SetAxisRange(0, 8, 0, 1);                         // one pixel per x unit
        m.SetGrid(GREY, 2.0, minorTicks, 0.0, 0.0, 0, 0.0); // no horizontal grid
        CRecordingCanvas canvas;
        CXYDisplayRenderer::Draw(canvas, m, client);
        std::vector<int> ticks, lines;
        const std::vector<CPathStep> path = canvas.Path(GREY);
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            if (path[i] != PathMove(path[i].pt.x, 15)) continue;
            if (path[i + 1] == PathLine(path[i].pt.x, 12)) ticks.push_back(path[i].pt.x);
            if (path[i + 1] == PathLine(path[i].pt.x, 6)) lines.push_back(path[i].pt.x);
        }
        return std::make_pair(ticks, lines);
    };
    // 4 minor ticks per 2 px: a 0.4 px step, x = 6.4, 6.8, ...; every fifth is a grid line.
    const auto [cols, lines] = bottomTicks(4);
    EXPECT_EQ(cols,
              (std::vector<int>{6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15}));
    EXPECT_EQ(lines, (std::vector<int>{8, 10, 12, 14}));
    // A 0.2 px step is finer than the quarter pixel: no ticks; the grid lines stay.
    const auto [fineTicks, fineLines] = bottomTicks(9);
    EXPECT_TRUE(fineTicks.empty());
    EXPECT_EQ(fineLines, lines);
}

// The thinning starts at exactly 4 samples per pixel column.
TEST(XYDisplayRender, ThinningStartsAtFourSamplesPerColumn)
{
    CRecordingUi ui;
    for (const int n : {4 * 288 - 1, 4 * 288}) {
        std::vector<std::int16_t> v(n);
        for (int k = 0; k < n; ++k)
            v[k] = static_cast<std::int16_t>((k % 7) * 1000);
        CXYDisplayModel m;
        PanelTrace(m, v);
        const std::size_t drawn = DrawPath(m, YELLOW).size();
        if (n < 4 * 288)
            EXPECT_EQ(drawn, static_cast<std::size_t>(n)); // d = 3: every sample a vertex
        else
            EXPECT_EQ(drawn, 1u + 2 * ((n - 1) / 4) + 3); // d = 4: 287 groups and a pending one
    }
}

// A visible x range that starts at or beyond the last sample still draws that sample.
TEST(XYDisplayRender, AWindowStartingAtOrAfterTheLastSampleDrawsThatSample)
{
    CRecordingUi ui;
    std::vector<std::int16_t> v(10);
    for (int k = 0; k < 10; ++k)
        v[k] = static_cast<std::int16_t>(1000 * k);
    for (const double xMin : {9.0, 10.0, 20.0}) {
        CXYDisplayModel m;
        m.SetAxisRange(xMin, 5.0, -32768.0, 65536.0);
        m.ShowTrace(1, true);
        m.SetTraceInt16(1, 10, v.data());
        const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
        const int px = std::clamp(sc.MapX(9), LEFT, RIGHT);
        EXPECT_EQ(DrawPath(m, YELLOW), (std::vector<CPathStep>{PathMove(px, sc.MapY(9000))}))
            << xMin;
    }
}

TEST(XYDisplayRender, HostileGridSettingsNeitherHangNorMisplaceLines)
{
    CRecordingUi ui;
    ui.shadow = MakeRgb(90, 91, 92); // not the grey of the grid
    const double hostile[][2] = {{1e-9, 0},       {1e300, 0}, {INFINITY, 0}, {NAN, 0},
                                 {200, INFINITY}, {200, NAN}, {200, -1e300}, {200, 1e18}};
    for (const auto& h : hostile) {
        CXYDisplayModel m;
        m.SetAxisRange(0.0, 1000.0, -32768.0, 65536.0);
        m.SetGrid(GREY, h[0], 2147483647, h[1], h[0], 2147483647, h[1]);
        CRecordingCanvas canvas;
        CXYDisplayRenderer::Draw(canvas, m, CLIENT);
        EXPECT_LT(canvas.Ops().size(), 200u) << h[0] << " " << h[1];
    }
    // Plots of one or two pixels give zero or negative scales: still no endless walk.
    const std::vector<std::int16_t> v(3000, 7);
    for (int w = 0; w <= 15; ++w)
        for (int h = 0; h <= 15; ++h) {
            CXYDisplayModel m;
            PanelTrace(m, v);
            m.SetGrid(GREY, 600.0, 1, 0.0, 16384.0, 1, -32768.0);
            CRecordingCanvas canvas;
            CXYDisplayRenderer::Draw(canvas, m, CRect{0, 0, w, h});
            EXPECT_LT(canvas.Ops().size(), 3200u) << w << " x " << h;
        }
    // An origin a million pixels away still puts the lines where they belong.
    CXYDisplayModel m;
    m.SetAxisRange(0.0, 1000.0, -32768.0, 65536.0);
    m.SetGrid(GREY, 200.0, 0, 200000.0 * 17 + 100, 0.0, 0, -32768.0);
    std::vector<int> cols;
    VerticalGridLines(DrawPath(m, GREY), &cols);
    std::sort(cols.begin(), cols.end());
    // Lines at x = 100, 300, .. 900: 6 + 28.6 + 57.2 k.
    EXPECT_EQ(cols, (std::vector<int>{35, 92, 149, 206, 263}));
}

// ----- the thinned drawing against a brute-force reference ---------------------------

// Per pixel column, the rows of the vertices drawn there (every sample of an unthinned
// drawing is a vertex, so this is the brute-force extent when fed all samples).
struct CColumnExtent {
    int lo = INT32_MAX;
    int hi = INT32_MIN;
    void Add(int row)
    {
        lo = std::min(lo, row);
        hi = std::max(hi, row);
    }
    bool Holds(int row) const { return row >= lo && row <= hi; }
};

CColumnExtent At(const std::map<int, CColumnExtent>& m, int col)
{
    const auto it = m.find(col);
    return it == m.end() ? CColumnExtent{} : it->second;
}

TEST(XYDisplayRender, ThinningKeepsEveryExtremeAndInventsNone)
{
    CRecordingUi ui;
    std::mt19937 rng(20240611);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = std::uniform_int_distribution<int>(2400, 60000)(rng);
        std::vector<std::int16_t> v(n);
        double level = 0;
        std::normal_distribution<double> step(0.0, 400.0);
        std::uniform_int_distribution<int> spike(0, 199);
        for (int k = 0; k < n; ++k) {
            level = std::clamp(level + step(rng), -30000.0, 30000.0);
            const int s = spike(rng);
            v[k] = static_cast<std::int16_t>(s == 0 ? 32767 : s == 1 ? -32768 : level);
        }
        CXYDisplayModel m;
        PanelTrace(m, v);
        // Some trials look at a part of the record only.
        if (trial % 3 == 1) m.SetAxisRange(n / 7, n / 2, -32768.0, 65536.0);
        const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
        const int start = std::max(0, static_cast<int>(m.GetXMin()));
        const int end = std::min(n, static_cast<int>(m.GetXMax()) + 1);
        ASSERT_GE((end - start) / (RIGHT - LEFT + 1), 4) << "trial " << trial;

        std::map<int, CColumnExtent> reference, drawn;
        for (int k = start; k < end; ++k)
            reference[sc.MapX(k)].Add(sc.MapY(v[k]));
        const std::vector<CPathStep> path = DrawPath(m, YELLOW);
        for (const CPathStep& s : path)
            drawn[s.pt.x].Add(s.pt.y);

        // A group is drawn at the column of its last sample, and a group never spans
        // more than two columns: each sample's row is drawn in its column or the next.
        for (int k = start; k < end; ++k) {
            const int col = sc.MapX(k), row = sc.MapY(v[k]);
            EXPECT_TRUE(At(drawn, col).Holds(row) || At(drawn, col + 1).Holds(row))
                << "trial " << trial << " sample " << k << " row " << row;
        }
        // Nothing is drawn beyond the rows of the samples of that column and the one
        // before it.
        for (const auto& [col, ext] : drawn) {
            CColumnExtent allowed = At(reference, col);
            if (reference.count(col - 1)) {
                allowed.Add(At(reference, col - 1).lo);
                allowed.Add(At(reference, col - 1).hi);
            }
            EXPECT_TRUE(allowed.Holds(ext.lo) && allowed.Holds(ext.hi))
                << "trial " << trial << " column " << col;
        }
        // At most about two and a half segments per column, whatever the sample count.
        EXPECT_LE(path.size(), 2.5 * (RIGHT - LEFT + 1) + 3) << "trial " << trial;
        EXPECT_FALSE(path.empty());
        EXPECT_FALSE(path.front().bLine);
        EXPECT_TRUE(std::all_of(path.begin() + 1, path.end(), [](auto& s) { return s.bLine; }));
    }
}

} // namespace
