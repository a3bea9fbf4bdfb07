#include "dc_canvas.h"

#include "base/literal_text.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Slanted lines longer than this are left to the DC: only a caller's bad coordinates
// make them, and walking them pixel by pixel would cost more than it is worth.
constexpr int MAX_RUN_LINE = 8192;

wxPenStyle ToWxStyle(PenStyle style)
{
    switch (style) {
    case PenStyle::Solid:
        return wxPENSTYLE_SOLID;
    case PenStyle::Dash:
        return wxPENSTYLE_SHORT_DASH;
    case PenStyle::Dot:
        return wxPENSTYLE_DOT;
    case PenStyle::Null:
        break;
    }
    return wxPENSTYLE_TRANSPARENT;
}

} // namespace

wxColour CDcCanvas::ToWx(ColorRef color)
{
    // A palette-relative colour is its RGB part on a true-colour screen.
    return wxColour(RedOf(color), GreenOf(color), BlueOf(color));
}

CDcCanvas::CDcCanvas(wxDC& dc, BitmapLookup lookup)
    : m_dc(dc), m_fnBitmap(std::move(lookup)), m_spanBrush(ToWx(0)), m_entryPen(dc.GetPen()),
      m_entryBrush(dc.GetBrush()), m_entryFont(dc.GetFont()), m_entryText(dc.GetTextForeground()),
      m_entryBk(dc.GetTextBackground()), m_nEntryBkMode(dc.GetBackgroundMode())
{
    m_pGc = dc.GetGraphicsContext();
    if (m_pGc != nullptr) m_pGc->SetAntialiasMode(wxANTIALIAS_NONE);
    m_stockFont = dc.GetFont().IsOk() ? dc.GetFont() : *wxNORMAL_FONT;
    m_dc.SetTextForeground(ToWx(m_crText));
    m_dc.SetTextBackground(ToWx(m_crBk));
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
}

CDcCanvas::~CDcCanvas()
{
    FlushSpans();
    m_dc.SetPen(m_entryPen.IsOk() ? m_entryPen : *wxBLACK_PEN);
    m_dc.SetBrush(m_entryBrush.IsOk() ? m_entryBrush : *wxWHITE_BRUSH);
    if (m_entryFont.IsOk()) m_dc.SetFont(m_entryFont);
    m_dc.SetTextForeground(m_entryText);
    m_dc.SetTextBackground(m_entryBk);
    m_dc.SetBackgroundMode(m_nEntryBkMode);
}

wxPen CDcCanvas::MakeWxPen() const
{
    if (m_pen.style == PenStyle::Null) return *wxTRANSPARENT_PEN;
    wxPen pen(ToWx(m_pen.crColor), std::max(1, m_pen.nWidth), ToWxStyle(m_pen.style));
    pen.SetCap(wxCAP_BUTT); // a round cap would paint the end point
    pen.SetJoin(wxJOIN_MITER);
    return pen;
}

void CDcCanvas::UseSpans()
{
    if (m_mode == Mode::Spans) return;
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(m_spanBrush);
    m_mode = Mode::Spans;
}

void CDcCanvas::UseShapes(bool withBrush)
{
    FlushSpans();
    if (m_mode == Mode::Shapes && m_bShapeBrush == withBrush) return;
    m_dc.SetPen(MakeWxPen());
    if (withBrush && m_brush.style == BrushStyle::Solid)
        m_dc.SetBrush(wxBrush(ToWx(m_brush.crColor)));
    else
        m_dc.SetBrush(*wxTRANSPARENT_BRUSH);
    m_mode = Mode::Shapes;
    m_bShapeBrush = withBrush;
}

CPen CDcCanvas::SelectPen(const CPen& pen)
{
    if (!(pen == m_pen)) {
        FlushSpans();
        m_spanBrush = wxBrush(ToWx(pen.crColor));
        m_mode = Mode::None;
    }
    return std::exchange(m_pen, pen);
}

CBrush CDcCanvas::SelectBrush(const CBrush& brush)
{
    if (!(brush == m_brush)) {
        FlushSpans();
        m_mode = Mode::None;
    }
    return std::exchange(m_brush, brush);
}

CFont CDcCanvas::SelectFont(const CFont& font)
{
    if (font.IsStock()) {
        m_dc.SetFont(m_stockFont);
    } else {
        wxFontInfo info(font.nPointSize);
        if (!font.strFace.empty()) info.FaceName(wxString::FromUTF8(font.strFace));
        info.Bold(font.bBold).Italic(font.bItalic);
        m_dc.SetFont(wxFont(info));
    }
    return std::exchange(m_font, font);
}

void CDcCanvas::MoveTo(int x, int y) { m_pos = CPoint{x, y}; }

void CDcCanvas::Span(int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0) return; // as the DC draws nothing for an empty rectangle
    if (m_bSpanHeld) {
        // A trace's spans mostly continue one another down a pixel column (a group's stroke,
        // then the first half of the line to the next group): one rectangle covers both.
        wxRect& r = m_heldSpan;
        if (x == r.x && w == r.width && y <= r.GetBottom() + 1 && y + h >= r.y) {
            const int top = std::min(y, r.y);
            r.height = std::max(y + h, r.y + r.height) - top;
            r.y = top;
            return;
        }
        if (y == r.y && h == r.height && x <= r.GetRight() + 1 && x + w >= r.x) {
            const int left = std::min(x, r.x);
            r.width = std::max(x + w, r.x + r.width) - left;
            r.x = left;
            return;
        }
        EmitSpan(r);
    }
    m_heldSpan = wxRect(x, y, w, h);
    m_bSpanHeld = true;
}

void CDcCanvas::EmitSpan(const wxRect& r)
{
    if (m_pGc == nullptr) {
        m_dc.DrawRectangle(r);
        return;
    }
    if (!m_bSpansPending) {
        m_spans = m_pGc->CreatePath();
        m_bSpansPending = true;
    }
    m_spans.AddRectangle(r.x, r.y, r.width, r.height);
}

// Draws the spans held and gathered so far with the span brush, which the DC holds while
// spans are drawn; called before anything else changes the DC or draws on it.
void CDcCanvas::FlushSpans()
{
    if (m_bSpanHeld) {
        m_bSpanHeld = false;
        EmitSpan(m_heldSpan);
    }
    if (!m_bSpansPending) return;
    m_bSpansPending = false;
    m_pGc->FillPath(m_spans, wxWINDING_RULE);
    m_spans = wxGraphicsPath();
}

// A straight line covers its start and leaves out its end, whichever way it runs; a
// wider pen widens it evenly about the line (width 4 at y covers y - 2 .. y + 1).
void CDcCanvas::StraightLine(int x0, int y0, int x1, int y1)
{
    const int w = std::max(1, m_pen.nWidth);
    UseSpans();
    if (y0 == y1) {
        const int from = x1 > x0 ? x0 : x1 + 1;
        Span(from, y0 - w / 2, std::abs(x1 - x0), w);
    } else {
        const int from = y1 > y0 ? y0 : y1 + 1;
        Span(x0 - w / 2, from, w, std::abs(y1 - y0));
    }
}

// A slanted line of width 1: the pixel nearest the line on each step of the longer
// axis, from the start pixel up to but not including the end pixel, painted as runs.
void CDcCanvas::SlantedLine(int x0, int y0, int x1, int y1)
{
    const int dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int n = xMajor ? std::abs(dx) : std::abs(dy);
    const int minorDelta = xMajor ? dy : dx;
    const int majorStep = (xMajor ? dx : dy) > 0 ? 1 : -1;
    UseSpans();
    auto minorAt = [&](int i) {
        // Rounds half away from the start: i * minorDelta / n to the nearest integer.
        const long long num = 2LL * i * std::abs(minorDelta) + n;
        const int m = static_cast<int>(num / (2LL * n));
        return minorDelta >= 0 ? m : -m;
    };
    int runStart = 0;
    int runMinor = 0;
    for (int i = 1; i <= n; ++i) {
        const int m = i < n ? minorAt(i) : runMinor + 1; // i == n closes the last run
        if (m == runMinor) continue;
        const int a = runStart, b = i - 1; // major offsets of the run, inclusive
        const int lo = majorStep > 0 ? a : -b;
        const int len = b - a + 1;
        if (xMajor)
            Span(x0 + lo, y0 + runMinor, len, 1);
        else
            Span(x0 + runMinor, y0 + lo, 1, len);
        runStart = i;
        runMinor = m;
    }
}

void CDcCanvas::LineTo(int x, int y)
{
    const CPoint from = m_pos;
    m_pos = CPoint{x, y};
    if (m_pen.style == PenStyle::Null || (from.x == x && from.y == y)) return;
    if (m_pen.style == PenStyle::Solid) {
        if (from.x == x || from.y == y) {
            StraightLine(from.x, from.y, x, y);
            return;
        }
        if (m_pen.nWidth <= 1 && std::abs(x - from.x) <= MAX_RUN_LINE &&
            std::abs(y - from.y) <= MAX_RUN_LINE) {
            SlantedLine(from.x, from.y, x, y);
            return;
        }
    }
    UseShapes(false);
    m_dc.DrawLine(from.x, from.y, x, y);
}

void CDcCanvas::FillRect(const CRect& rect, const CBrush& brush)
{
    if (rect.Width() <= 0 || rect.Height() <= 0 || brush.style == BrushStyle::Null) return;
    FlushSpans();
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(ToWx(brush.crColor)));
    m_mode = Mode::None;
    m_dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
}

void CDcCanvas::Rectangle(const CRect& rect)
{
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    // With a 1-pixel pen the DC's outline lies inside the bounds, as it should.
    UseShapes(true);
    m_dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
}

void CDcCanvas::Ellipse(const CRect& rect)
{
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    UseShapes(true);
    // The DC strokes the outline centred on the path: one pixel less keeps it inside.
    const int inset = m_pen.style == PenStyle::Null ? 0 : 1;
    m_dc.DrawEllipse(rect.left, rect.top, rect.Width() - inset, rect.Height() - inset);
}

void CDcCanvas::Arc(const CRect& rect, CPoint start, CPoint end)
{
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    UseShapes(false);
    const double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
    auto degrees = [&](CPoint p) {
        return std::atan2(cy - p.y, p.x - cx) * 180.0 / 3.14159265358979323846;
    };
    const int inset = m_pen.style == PenStyle::Null ? 0 : 1;
    m_dc.DrawEllipticArc(rect.left, rect.top, rect.Width() - inset, rect.Height() - inset,
                         degrees(start), degrees(end));
}

ColorRef CDcCanvas::SetTextColor(ColorRef color)
{
    m_dc.SetTextForeground(ToWx(color));
    return std::exchange(m_crText, color);
}

ColorRef CDcCanvas::SetBkColor(ColorRef color)
{
    m_dc.SetTextBackground(ToWx(color));
    return std::exchange(m_crBk, color);
}

BkMode CDcCanvas::SetBkMode(BkMode mode)
{
    m_dc.SetBackgroundMode(mode == BkMode::Opaque ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_TRANSPARENT);
    return std::exchange(m_bkMode, mode);
}

namespace {

// Texts reach the canvas as bytes, some from the instrument's side (a resource name): a
// text that is not UTF-8 is drawn as Latin-1 rather than not at all.
wxString Literal(const std::string& text) { return wxString::FromUTF8(LiteralTextUtf8(text)); }

} // namespace

CSize CDcCanvas::GetTextExtent(const std::string& text)
{
    const wxSize size = m_dc.GetTextExtent(Literal(text));
    return CSize{size.x, size.y};
}

void CDcCanvas::DrawText(int x, int y, const std::string& text, const CRect* pClip)
{
    const wxString s = Literal(text);
    FlushSpans();
    if (pClip) {
        if (pClip->Width() <= 0 || pClip->Height() <= 0) return;
        wxDCClipper clip(m_dc, wxRect(pClip->left, pClip->top, pClip->Width(), pClip->Height()));
        m_dc.DrawText(s, x, y);
    } else {
        m_dc.DrawText(s, x, y);
    }
}

bool CDcCanvas::DrawBitmap(int nBitmapId, int x, int y)
{
    if (!m_fnBitmap) return false;
    const wxBitmap bitmap = m_fnBitmap(nBitmapId);
    if (!bitmap.IsOk()) return false;
    FlushSpans();
    m_dc.DrawBitmap(bitmap, x, y, false);
    return true;
}
