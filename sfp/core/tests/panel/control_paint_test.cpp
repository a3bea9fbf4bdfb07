/*
 * Checks the panel painting helpers against a recording canvas that logs every pen, brush, font
 * and drawing call, so each test compares the exact sequence of operations and their geometry. The
 * fixture gives the UI's shadow, highlight and face distinct colours, and the expected pens and
 * brushes are compared with them. Most tests trace one rectangle through the painter's integer
 * arithmetic, showing where halves and fractions are truncated. They also check that the pen,
 * brush and font are put back after drawing, so that a painter leaves the canvas as it found it.
 */
#include "panel/control_paint.h"
#include "support/recording_canvas.h"
#include "support/recording_ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using Kind = CCanvasOp::Kind;

// Reduces the log to its operation kinds, so that a whole drawing sequence can be compared in one
// assertion before its fields are checked one by one.
std::vector<Kind> Kinds(const CRecordingCanvas& c)
{
    std::vector<Kind> out;
    for (const CCanvasOp& op : c.Ops())
        out.push_back(op.kind);
    return out;
}

class PaintTest : public ::testing::Test {
protected:
    // Three different colours let each expected pen and brush be told apart, so a bevel drawn with
    // its colours swapped fails the test.
    void SetUp() override
    {
        ui.shadow = MakeRgb(128, 128, 128);
        ui.highlight = MakeRgb(255, 255, 255);
        ui.face = MakeRgb(212, 208, 200);
    }
    CRecordingUi ui;
    CRecordingCanvas canvas;
};

TEST_F(PaintTest, LampWiderThanHighIsACircleOfItsHeightCentredOnTheBackground)
{
    // Taken before painting, so that the last two selections in the log can be shown to restore
    // these.
    const CPen before = canvas.CurrentPen();
    const CBrush beforeBrush = canvas.CurrentBrush();
    PaintStatusLed(canvas, CRect{0, 0, 24, 18}, MakeRgb(0, 255, 0), 0x00C0C0C0);
    const auto& ops = canvas.Ops();
    // Background fill, face-filled ellipse with a highlight outline, shadow arc, lamp-coloured
    // ellipse drawn with a face pen, then the original pen and brush selected again.
    ASSERT_EQ(
        Kinds(canvas),
        (std::vector<Kind>{Kind::SelectPen, Kind::FillRect, Kind::SelectPen, Kind::SelectBrush,
                           Kind::Ellipse, Kind::SelectPen, Kind::Arc, Kind::SelectPen,
                           Kind::SelectBrush, Kind::Ellipse, Kind::SelectPen, Kind::SelectBrush}));
    EXPECT_EQ(ops[0].pen, CPen::Solid(0x00C0C0C0));
    EXPECT_EQ(ops[1].rect, (CRect{0, 0, 24, 18}));
    EXPECT_EQ(ops[1].brush, CBrush::Solid(0x00C0C0C0));
    EXPECT_EQ(ops[2].pen, CPen::Solid(ui.highlight));
    EXPECT_EQ(ops[3].brush, CBrush::Solid(ui.face));
    // Width 24 and height 18: the square side is 18, and (24 - 18) / 2 = 3 puts it at x 3 to 21.
    EXPECT_EQ(ops[4].rect, (CRect{3, 0, 21, 18})) << "a square of the height, centred";
    EXPECT_EQ(ops[5].pen, CPen::Solid(ui.shadow));
    EXPECT_EQ(ops[6].rect, (CRect{3, 0, 21, 18}));
    EXPECT_EQ(ops[6].pt, (CPoint{5, 15})) << "lower left, truncated";
    EXPECT_EQ(ops[6].pt2, (CPoint{18, 2})) << "upper right, truncated";
    EXPECT_EQ(ops[7].pen, CPen::Solid(ui.face));
    EXPECT_EQ(ops[8].brush, CBrush::Solid(MakeRgb(0, 255, 0)));
    EXPECT_EQ(ops[9].rect, (CRect{6, 3, 18, 15})) << "shrunk by 18 x 0.2 = 3.6, truncated";
    EXPECT_EQ(canvas.CurrentPen(), before);
    EXPECT_EQ(canvas.CurrentBrush(), beforeBrush);
}

// A 20 by 31 rectangle gives a square of side 20. (31 - 20) / 2 = 5.5 truncates to 5, so it spans
// y 15 to 35, and the inner lamp is inset by 4.
TEST_F(PaintTest, LampHigherThanWideCentresVertically)
{
    PaintStatusLed(canvas, CRect{10, 10, 30, 41}, 0x00404040, 0x00C0C0C0);
    EXPECT_EQ(canvas.Ops()[4].rect, (CRect{10, 15, 30, 35}));
    EXPECT_EQ(canvas.Ops()[9].rect, (CRect{14, 19, 26, 31})) << "20 x 0.2 = 4 pixels";
}

// SetText draws as well as storing the text, so its operations are cleared and only those of Paint
// are checked. The bevel is drawn with 2-pixel lines inset by 2: shadow up the left and along the
// top, highlight down the right and along the bottom. The fill is inset by 3.
TEST_F(PaintTest, LabelPaintsBevelFillAndCentredText)
{
    CColorLabelLook look(0x00C0C0C0, 0, ui.shadow, ui.highlight, true);
    look.SetText(canvas, CRect{0, 0, 100, 20}, "Emulated", nullptr, nullptr);
    canvas.Clear();
    const CFont formFont{"DejaVu Sans", 8};
    look.Paint(canvas, CRect{0, 0, 100, 20}, &formFont, nullptr);
    const auto& ops = canvas.Ops();
    ASSERT_EQ(
        Kinds(canvas),
        (std::vector<Kind>{Kind::SelectFont, Kind::SelectPen, Kind::MoveTo, Kind::LineTo,
                           Kind::LineTo, Kind::SelectPen, Kind::LineTo, Kind::LineTo,
                           Kind::FillRect, Kind::SetBkMode, Kind::SetBkColor, Kind::SetTextColor,
                           Kind::DrawText, Kind::SelectPen, Kind::SelectFont}));
    EXPECT_EQ(ops[0].font, formFont);
    EXPECT_EQ(ops[1].pen, CPen::Solid(ui.shadow, 2));
    EXPECT_EQ(ops[2].pt, (CPoint{2, 18}));
    EXPECT_EQ(ops[3].pt, (CPoint{2, 2}));
    EXPECT_EQ(ops[4].pt, (CPoint{98, 2}));
    EXPECT_EQ(ops[5].pen, CPen::Solid(ui.highlight, 2));
    EXPECT_EQ(ops[6].pt, (CPoint{98, 18}));
    EXPECT_EQ(ops[7].pt, (CPoint{2, 18}));
    EXPECT_EQ(ops[8].rect, (CRect{3, 3, 97, 17}));
    EXPECT_EQ(ops[9].bkMode, BkMode::Transparent);
    // The inner rectangle is 96 by 16 and the expected origin takes the text as 48 by 13. (96 -
    // 48) / 2 = 24 gives x = 26, and (16 - 13) / 2 = 1 gives y = 3.
    EXPECT_EQ(ops[12].pt, (CPoint{2 + (96 - 48) / 2, 2 + (16 - 13) / 2}));
    EXPECT_EQ(ops[12].rect, (CRect{2, 2, 98, 18}));
    EXPECT_TRUE(ops[12].bClipped);
    // The last operation selects the stock font, not the form font selected first.
    EXPECT_EQ(ops[14].font, CFont::Stock());
}

// With the last constructor argument false, no bevel or fill is drawn. Text wider than the
// 36-pixel inner width is not centred to a negative x: it starts at 0, and the clip rectangle
// stays inset by 2.
TEST_F(PaintTest, LabelTextWiderThanItsRectangleStartsAtZeroClipped)
{
    CColorLabelLook look(0x00C0C0C0, 0, ui.shadow, ui.highlight, false);
    look.SetText(canvas, CRect{0, 0, 40, 20}, "VXI0::24", nullptr, nullptr);
    canvas.Clear();
    look.Paint(canvas, CRect{0, 0, 40, 20}, nullptr, nullptr);
    EXPECT_EQ(canvas.Count(Kind::LineTo), 0u) << "no bevel";
    EXPECT_EQ(canvas.Count(Kind::FillRect), 0u);
    // DrawText is third from the end, followed by the selections that restore the pen and the
    // font.
    const CCanvasOp& text = canvas.Ops().at(canvas.Ops().size() - 3);
    ASSERT_EQ(text.kind, Kind::DrawText);
    EXPECT_EQ(text.pt, (CPoint{0, 3}));
    EXPECT_EQ(text.rect, (CRect{2, 2, 38, 18}));
}

// SetText erases inside a 1-pixel border when the two bevel colours differ, and erases the whole
// rectangle when they are equal. Empty text still erases the old text, draws nothing and is stored
// as empty.
TEST_F(PaintTest, SetTextErasesInsideTheBevelOnlyWhenItsColoursDiffer)
{
    CColorLabelLook sunken(0x00C0C0C0, 0, ui.shadow, ui.highlight, true);
    sunken.SetText(canvas, CRect{0, 0, 30, 20}, "3", nullptr, nullptr);
    EXPECT_EQ(canvas.Ops()[1].kind, Kind::FillRect);
    EXPECT_EQ(canvas.Ops()[1].rect, (CRect{1, 1, 29, 19}));

    canvas.Clear();
    CColorLabelLook flat(0x00C0C0C0, 0, ui.shadow, ui.shadow, true);
    flat.SetText(canvas, CRect{0, 0, 30, 20}, "3", nullptr, nullptr);
    EXPECT_EQ(canvas.Ops()[1].rect, (CRect{0, 0, 30, 20})) << "equal bevel colours: not shrunk";

    canvas.Clear();
    sunken.SetText(canvas, CRect{0, 0, 30, 20}, "", nullptr, nullptr);
    EXPECT_EQ(canvas.Count(Kind::FillRect), 1u) << "the old text is erased";
    EXPECT_EQ(canvas.Count(Kind::DrawText), 0u);
    EXPECT_EQ(sunken.GetText(), "");
}

// The font is selected before the text is drawn. The origin takes "ab" as 12 by 13 inside the 58
// by 18 area: 1 + 23 = 24 and 1 + 2 = 3.
TEST_F(PaintTest, SetTextMeasuresBeforeSelectingTheLabelsFonts)
{
    CColorLabelLook look(0x00C0C0C0, 0, ui.shadow, ui.highlight, true);
    const CFont mine{"DejaVu Sans", 8};
    look.SetText(canvas, CRect{0, 0, 60, 20}, "ab", &mine, nullptr);
    std::vector<Kind> kinds = Kinds(canvas);
    const auto font = std::find(kinds.begin(), kinds.end(), Kind::SelectFont);
    const auto text = std::find(kinds.begin(), kinds.end(), Kind::DrawText);
    ASSERT_NE(text, kinds.end());
    EXPECT_LT(font, text);
    EXPECT_EQ(canvas.Ops()[static_cast<std::size_t>(text - kinds.begin())].pt,
              (CPoint{1 + (58 - 12) / 2, 1 + (18 - 13) / 2}));
}

// SwapBevel exchanges the two bevel colours, so calling it twice restores the colours the
// constructor was given.
TEST_F(PaintTest, SwapBevelTwiceGivesBackTheFirstLook)
{
    CColorLabelLook look(0x02808000, 0, ui.shadow, ui.highlight, true);
    look.SwapBevel();
    EXPECT_EQ(look.GetBevel1(), ui.highlight);
    EXPECT_EQ(look.GetBevel2(), ui.shadow);
    look.SwapBevel();
    EXPECT_EQ(look.GetBevel1(), ui.shadow);
    EXPECT_EQ(look.GetBevel2(), ui.highlight);
}

// The whole client area is filled dark grey. Around the plate rectangle, inset by 2, a 2-pixel
// highlight runs up the left and along the top and a shadow runs down the right and along the
// bottom. The same inset rectangle is then filled light grey, and the pen is restored.
TEST_F(PaintTest, FormBackgroundIsARaisedLightGreyPlateOnDarkGrey)
{
    PaintFormBackground(canvas, CRect{0, 0, 542, 384}, CRect{8, 65, 532, 374});
    const auto& ops = canvas.Ops();
    ASSERT_EQ(Kinds(canvas),
              (std::vector<Kind>{Kind::FillRect, Kind::SelectPen, Kind::MoveTo, Kind::LineTo,
                                 Kind::LineTo, Kind::SelectPen, Kind::LineTo, Kind::LineTo,
                                 Kind::FillRect, Kind::SelectPen}));
    EXPECT_EQ(ops[0].rect, (CRect{0, 0, 542, 384}));
    EXPECT_EQ(ops[0].brush, CBrush::Solid(0x00404040));
    EXPECT_EQ(ops[1].pen, CPen::Solid(ui.highlight, 2));
    EXPECT_EQ(ops[2].pt, (CPoint{10, 372}));
    EXPECT_EQ(ops[3].pt, (CPoint{10, 67}));
    EXPECT_EQ(ops[4].pt, (CPoint{530, 67}));
    EXPECT_EQ(ops[5].pen, CPen::Solid(ui.shadow, 2));
    EXPECT_EQ(ops[6].pt, (CPoint{530, 372}));
    EXPECT_EQ(ops[7].pt, (CPoint{10, 372}));
    EXPECT_EQ(ops[8].rect, (CRect{10, 67, 530, 372}));
    EXPECT_EQ(ops[8].brush, CBrush::Solid(0x00C0C0C0));
}

TEST_F(PaintTest, BitmapControlDrawsItsBitmapAtTheCorner)
{
    // The bitmap is registered under id 104, so PaintBitmapCtrl draws it as its first and only
    // drawing operation.
    canvas.AddBitmap(104, CSize{103, 24});
    PaintBitmapCtrl(canvas, 104, CPoint{0, 0});
    ASSERT_EQ(canvas.Count(Kind::DrawBitmap), 1u);
    EXPECT_EQ(canvas.Ops()[0].nId, 104);
}

} // namespace
