// The wxDC canvas paints by the raster rules the core counts on, checked pixel by pixel
// in a memory bitmap.
#include "dc_canvas.h"
#include "gui_test_util.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <functional>
#include <set>
#include <utility>

namespace {

using Pixels = std::set<std::pair<int, int>>;

constexpr ColorRef RED = MakeRgb(255, 0, 0);
constexpr ColorRef BLUE = MakeRgb(0, 0, 255);

wxImage Render(int w, int h, const std::function<void(CCanvas&)>& paint,
               CDcCanvas::BitmapLookup lookup = {})
{
    wxBitmap bitmap(w, h, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CDcCanvas canvas(dc, std::move(lookup));
        paint(canvas);
    }
    return bitmap.ConvertToImage();
}

// Every pixel that is not white.
Pixels Painted(const wxImage& im)
{
    Pixels out;
    for (int y = 0; y < im.GetHeight(); ++y)
        for (int x = 0; x < im.GetWidth(); ++x)
            if (!Is(im, x, y, MakeRgb(255, 255, 255))) out.insert({x, y});
    return out;
}

Pixels Span(int x0, int x1, int y0, int y1) // inclusive
{
    Pixels out;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            out.insert({x, y});
    return out;
}

Pixels Union(std::initializer_list<Pixels> parts)
{
    Pixels out;
    for (const Pixels& p : parts)
        out.insert(p.begin(), p.end());
    return out;
}

TEST(DcCanvas, StraightLinesKeepTheirStartAndLeaveOutTheirEndInBothDirections)
{
    const wxImage im = Render(24, 12, [](CCanvas& c) {
        c.SelectPen(CPen::Solid(RED));
        c.MoveTo(2, 1);
        c.LineTo(6, 1); // x = 2..5
        c.MoveTo(6, 3);
        c.LineTo(2, 3); // x = 3..6
        c.MoveTo(10, 2);
        c.LineTo(10, 6); // y = 2..5
        c.MoveTo(12, 6);
        c.LineTo(12, 2); // y = 3..6
        c.MoveTo(15, 5);
        c.LineTo(15, 5); // nothing
    });
    EXPECT_EQ(Painted(im),
              Union({Span(2, 5, 1, 1), Span(3, 6, 3, 3), Span(10, 10, 2, 5), Span(12, 12, 3, 6)}));
    EXPECT_TRUE(Is(im, 2, 1, RED));
}

TEST(DcCanvas, APolylinePaintsEveryPixelOnceAndWidePensWidenEvenly)
{
    const wxImage im = Render(30, 14, [](CCanvas& c) {
        c.SelectPen(CPen::Solid(BLUE));
        c.MoveTo(2, 2);
        c.LineTo(8, 2);
        c.LineTo(8, 6);
        c.LineTo(4, 6);
        c.SelectPen(CPen::Solid(RED, 4));
        c.MoveTo(12, 4);
        c.LineTo(20, 4); // rows 2..5
        c.MoveTo(25, 2);
        c.LineTo(25, 10); // columns 23..26
    });
    EXPECT_EQ(Painted(im), Union({Span(2, 7, 2, 2), Span(8, 8, 2, 5), Span(5, 8, 6, 6),
                                  Span(12, 19, 2, 5), Span(23, 26, 2, 9)}));
}

// The canvas joins spans that continue one another in a column or a row: what a polyline
// paints must stay what its lines paint each on its own, where they touch, overlap, turn back
// or leave a one-pixel gap (after a move).
TEST(DcCanvas, JoinedSpansPaintWhatEachLinePaintsAlone)
{
    const struct {
        int x, y;
        bool move;
    } path[] = {{3, 2, true},    {3, 9, false},  {3, 5, false},   {3, 12, false},  {3, 14, false},
                {3, 20, false},  {4, 2, false},  {4, 8, false},   {4, 10, false},  {9, 10, false},
                {11, 10, false}, {6, 10, false}, {6, 3, false},   {7, 15, false},  {7, 4, false},
                {12, 4, false},  {13, 4, false}, {20, 4, false},  {20, 20, false}, {15, 2, true},
                {15, 6, false},  {15, 7, true},  {15, 10, false}, {2, 22, true},   {6, 22, false},
                {7, 22, true},   {10, 22, false}};
    const wxImage whole = Render(24, 24, [&](CCanvas& c) {
        c.SelectPen(CPen::Solid(BLUE));
        for (const auto& p : path)
            p.move ? c.MoveTo(p.x, p.y) : c.LineTo(p.x, p.y);
    });
    Pixels alone;
    for (std::size_t i = 1; i < std::size(path); ++i) {
        if (path[i].move) continue;
        const Pixels line = Painted(Render(24, 24, [&](CCanvas& c) {
            c.SelectPen(CPen::Solid(BLUE));
            c.MoveTo(path[i - 1].x, path[i - 1].y);
            c.LineTo(path[i].x, path[i].y);
        }));
        alone.insert(line.begin(), line.end());
    }
    EXPECT_EQ(Painted(whole), alone);
    EXPECT_FALSE(alone.count({15, 6}) || alone.count({6, 22})) << "the gaps are in the test";
}

TEST(DcCanvas, SlantedLinesPaintOnePixelPerStepFromStartToBeforeTheEnd)
{
    for (const auto& [from, to] : std::vector<std::pair<CPoint, CPoint>>{{{2, 2}, {12, 6}},
                                                                         {{12, 6}, {2, 2}},
                                                                         {{3, 1}, {6, 12}},
                                                                         {{6, 12}, {3, 1}},
                                                                         {{2, 9}, {9, 2}}}) {
        const wxImage im = Render(16, 14, [&](CCanvas& c) {
            c.MoveTo(from.x, from.y);
            c.LineTo(to.x, to.y);
        });
        const Pixels p = Painted(im);
        const int n = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
        EXPECT_EQ(p.size(), static_cast<std::size_t>(n)) << from.x << "," << from.y;
        EXPECT_TRUE(p.count({from.x, from.y})) << "start painted";
        EXPECT_FALSE(p.count({to.x, to.y})) << "end left out";
        for (const auto& [x, y] : p) { // all within the line's box, near the line
            EXPECT_GE(x, std::min(from.x, to.x));
            EXPECT_LE(x, std::max(from.x, to.x));
            const double t = double(x - from.x) / (to.x - from.x);
            EXPECT_LE(std::abs(from.y + t * (to.y - from.y) - y),
                      3.0 * std::abs(to.y - from.y) / n);
        }
    }
}

TEST(DcCanvas, RectanglesLeaveOutTheirRightAndBottomEdges)
{
    const wxImage im = Render(24, 12, [](CCanvas& c) {
        c.FillRect(CRect{2, 1, 6, 3}, CBrush::Solid(RED)); // x 2..5, y 1..2
        c.SelectPen(CPen::Solid(BLUE));
        c.SelectBrush(CBrush::Solid(RED));
        c.Rectangle(CRect{10, 2, 15, 7});                    // outline x 10..14, y 2..6, red inside
        c.FillRect(CRect{20, 2, 20, 8}, CBrush::Solid(RED)); // empty
        c.FillRect(CRect{20, 2, 22, 8}, CBrush::Null());
    });
    EXPECT_EQ(Painted(im), Union({Span(2, 5, 1, 2), Span(10, 14, 2, 6)}));
    EXPECT_TRUE(Is(im, 5, 2, RED));
    EXPECT_TRUE(Is(im, 10, 2, BLUE));
    EXPECT_TRUE(Is(im, 14, 6, BLUE));
    EXPECT_TRUE(Is(im, 12, 4, RED));
}

TEST(DcCanvas, NullPenDrawsNothingAndMovesTheCurrentPosition)
{
    const wxImage im = Render(16, 8, [](CCanvas& c) {
        const CPen before = c.SelectPen(CPen::Null());
        EXPECT_EQ(before, CPen::Solid(0, 1)); // a fresh surface has a black pen
        c.MoveTo(1, 1);
        c.LineTo(10, 1);
        c.SelectBrush(CBrush::Solid(RED));
        c.Rectangle(CRect{2, 3, 6, 6}); // fill only
        c.SelectPen(before);
        c.LineTo(10, 4); // from (10, 1)
    });
    EXPECT_EQ(Painted(im), Union({Span(2, 5, 3, 5), Span(10, 10, 1, 3)}));
}

TEST(DcCanvas, EllipseArcAndTextStayInsideTheirBounds)
{
    const wxImage im = Render(60, 30, [](CCanvas& c) {
        c.SelectPen(CPen::Solid(BLUE));
        c.SelectBrush(CBrush::Solid(RED));
        c.Ellipse(CRect{2, 2, 22, 22});
        c.Arc(CRect{30, 2, 50, 22}, CPoint{30, 22}, CPoint{50, 2});
    });
    const Pixels p = Painted(im);
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (const auto& [x, y] : p) {
        if (x >= 25) continue;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, 2);
    EXPECT_EQ(maxX, 21);
    EXPECT_EQ(minY, 2);
    EXPECT_EQ(maxY, 21);
    EXPECT_TRUE(Is(im, 12, 12, RED));
    // The counter-clockwise arc from lower left to upper right is the lower right half.
    EXPECT_TRUE(Is(im, 49, 12, BLUE) || Is(im, 48, 12, BLUE));
    for (const auto& [x, y] : p) {
        if (x >= 30) {
            EXPECT_GE(x + y, 52 - 3) << x << "," << y; // on or below the diagonal
        }
    }

    const CRect clip{5, 5, 25, 15};
    CSize extent;
    const wxImage text = Render(60, 30, [&](CCanvas& c) {
        c.SetTextColor(RED);
        c.SetBkMode(BkMode::Transparent);
        extent = c.GetTextExtent("MMMMMMMMMM");
        c.DrawText(0, 0, "MMMMMMMMMM", &clip);
    });
    EXPECT_GT(extent.cx, 20);
    EXPECT_GT(extent.cy, 5);
    const Pixels t = Painted(text);
    EXPECT_FALSE(t.empty());
    for (const auto& [x, y] : t) {
        EXPECT_TRUE(x >= 5 && x < 25 && y >= 5 && y < 15) << x << "," << y;
    }
}

TEST(DcCanvas, BitmapsByIdAndTheDcGetsItsPenBack)
{
    wxImage green(3, 2);
    green.SetRGB(wxRect(0, 0, 3, 2), 0, 200, 0);
    const wxBitmap bmp(green);
    auto lookup = [&](int id) { return id == 104 ? bmp : wxBitmap(); };
    bool known = false, unknown = true;
    const wxImage im = Render(
        10, 10,
        [&](CCanvas& c) {
            known = c.DrawBitmap(104, 4, 5);
            unknown = c.DrawBitmap(105, 0, 0);
        },
        lookup);
    EXPECT_TRUE(known);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(Painted(im), Span(4, 6, 5, 6));

    wxBitmap bitmap(8, 8, 24);
    wxMemoryDC dc(bitmap);
    dc.SetPen(wxPen(*wxRED, 3));
    {
        CDcCanvas canvas(dc);
        canvas.SelectPen(CPen::Solid(BLUE));
        canvas.MoveTo(0, 0);
        canvas.LineTo(5, 0);
        canvas.FillRect(CRect{0, 0, 2, 2}, CBrush::Solid(BLUE));
    }
    EXPECT_EQ(dc.GetPen().GetColour(), *wxRED);
    EXPECT_EQ(dc.GetPen().GetWidth(), 3);
}

} // namespace
