#include "panel/control_paint.h"

#include "base/ui_services.h"

#include <cmath>
#include <utility>

namespace {

// Just under a quarter of pi: the shadow arc runs from lower left to upper right.
constexpr double kArcAngle = 0.7853975;

void SelectFonts(CCanvas& canvas, const CFont* windowFont, const CFont* font)
{
    if (windowFont != nullptr) canvas.SelectFont(*windowFont);
    if (font != nullptr) canvas.SelectFont(*font);
}

} // namespace

CPoint CentredTextPosition(const CRect& rect, CSize text)
{
    const int x = text.cx < rect.Width() ? rect.left + (rect.Width() - text.cx) / 2 : 0;
    const int y = text.cy < rect.Height() ? rect.top + (rect.Height() - text.cy) / 2 : 0;
    return CPoint{x, y};
}

void PaintStatusLed(CCanvas& canvas, const CRect& item, ColorRef lamp, ColorRef back)
{
    const CPen highlight = CPen::Solid(GetStdColor(STD_BTN_HIGHLIGHT));
    const CPen shadow = CPen::Solid(GetStdColor(STD_BTN_SHADOW));
    const CPen face = CPen::Solid(GetStdColor(STD_BTN_FACE));
    const CPen backPen = CPen::Solid(back);
    const CBrush lampBrush = CBrush::Solid(lamp);
    const CBrush backBrush = CBrush::Solid(back);
    const CBrush faceBrush = CBrush::Solid(GetStdColor(STD_BTN_FACE));

    const CPen oldPen = canvas.SelectPen(backPen);
    canvas.FillRect(item, backBrush);
    canvas.SelectPen(highlight);

    // The largest square centred in the item.
    CRect square = item;
    if (item.Width() > item.Height()) {
        square.left = item.left + (item.Width() - item.Height()) / 2;
        square.right = square.left + item.Height();
    } else {
        square.top = item.top + (item.Height() - item.Width()) / 2;
        square.bottom = square.top + item.Width();
    }
    const CBrush oldBrush = canvas.SelectBrush(faceBrush);
    canvas.Ellipse(square);

    canvas.SelectPen(shadow);
    const int r = square.Width() / 2;
    const int cx = square.left + r;
    const int cy = square.top + r;
    const double dx = r * std::cos(kArcAngle);
    const double dy = r * std::sin(kArcAngle);
    const CPoint p{static_cast<int>(cx - dx), static_cast<int>(cy + dy)};
    const CPoint q{static_cast<int>(cx + dx), static_cast<int>(cy - dy)};
    canvas.Arc(square, p, q);

    canvas.SelectPen(face);
    canvas.SelectBrush(lampBrush);
    canvas.Ellipse(square.Deflated(static_cast<int>(square.Width() * 0.2)));

    canvas.SelectPen(oldPen);
    canvas.SelectBrush(oldBrush);
}

void PaintBitmapCtrl(CCanvas& canvas, int nBitmapId, CPoint origin)
{
    canvas.DrawBitmap(nBitmapId, origin.x, origin.y);
}

void PaintFormBackground(CCanvas& canvas, const CRect& client, const CRect& frame)
{
    canvas.FillRect(client, CBrush::Solid(GetStdColor(STD_DARK_GREY)));
    const CRect r = frame.Deflated(2);
    const CPen oldPen = canvas.SelectPen(CPen::Solid(GetStdColor(STD_BTN_HIGHLIGHT), 2));
    canvas.MoveTo(r.left, r.bottom);
    canvas.LineTo(r.left, r.top);
    canvas.LineTo(r.right, r.top);
    canvas.SelectPen(CPen::Solid(GetStdColor(STD_BTN_SHADOW), 2));
    canvas.LineTo(r.right, r.bottom);
    canvas.LineTo(r.left, r.bottom);
    canvas.FillRect(r, CBrush::Solid(GetStdColor(STD_LIGHT_GREY)));
    canvas.SelectPen(oldPen);
}

CColorLabelLook::CColorLabelLook(ColorRef back, ColorRef text, ColorRef bevel1, ColorRef bevel2,
                                 bool bevel)
    : m_crBack(back), m_crText(text), m_crBevel1(bevel1), m_crBevel2(bevel2), m_bBevel(bevel)
{
}

void CColorLabelLook::Paint(CCanvas& canvas, const CRect& client, const CFont* windowFont,
                            const CFont* font) const
{
    const CPen pen1 = CPen::Solid(m_crBevel1, 2);
    const CPen pen2 = CPen::Solid(m_crBevel2, 2);
    const CBrush backBrush = CBrush::Solid(m_crBack);
    SelectFonts(canvas, windowFont, font);
    const CPen oldPen = canvas.SelectPen(pen1);
    CRect rect = client.Deflated(2);
    if (m_bBevel) {
        canvas.MoveTo(rect.left, rect.bottom);
        canvas.LineTo(rect.left, rect.top);
        canvas.LineTo(rect.right, rect.top);
        canvas.SelectPen(pen2);
        canvas.LineTo(rect.right, rect.bottom);
        canvas.LineTo(rect.left, rect.bottom);
        canvas.FillRect(rect.Deflated(1), backBrush);
    }
    const CPoint at = CentredTextPosition(rect, canvas.GetTextExtent(m_strText));
    canvas.SetBkMode(BkMode::Transparent);
    canvas.SetBkColor(m_crBack);
    canvas.SetTextColor(m_crText);
    if (!m_strText.empty()) canvas.DrawText(at.x, at.y, m_strText, &rect);
    canvas.SelectPen(oldPen);
    canvas.SelectFont(CFont::Stock());
}

void CColorLabelLook::SetText(CCanvas& canvas, const CRect& client, const std::string& text,
                              const CFont* windowFont, const CFont* font)
{
    const CBrush backBrush = CBrush::Solid(m_crBack);
    const CBrush oldBrush = canvas.SelectBrush(backBrush);
    CRect rect = client;
    m_strText = text;
    // Inside the bevel only, so that the erase leaves it standing.
    if (m_crBevel1 != m_crBevel2) rect = rect.Deflated(1);
    canvas.FillRect(rect, backBrush);
    canvas.SetBkColor(m_crBack);
    canvas.SetTextColor(m_crText);
    canvas.SetBkMode(BkMode::Transparent);
    // Measured in the font the surface holds before the label's own fonts are selected.
    const CPoint at = CentredTextPosition(rect, canvas.GetTextExtent(m_strText));
    SelectFonts(canvas, windowFont, font);
    if (!m_strText.empty()) canvas.DrawText(at.x, at.y, m_strText, &rect);
    canvas.SelectBrush(oldBrush);
    canvas.SelectFont(CFont::Stock());
}

void CColorLabelLook::SwapBevel() { std::swap(m_crBevel1, m_crBevel2); }
