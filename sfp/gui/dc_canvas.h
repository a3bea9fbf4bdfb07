// The core's canvas on a wxDC.
//
// Every wxDC on GTK 3 is drawn by cairo: anti-aliased, and with pens whose round caps
// paint a line's end point. The core counts pixels by the classic raster rules instead
// (a line leaves out its end point, rectangles leave out their right and bottom edges),
// so this adapter switches anti-aliasing off and draws solid lines itself: straight ones
// as exact pixel spans, slanted ones of width 1 as Bresenham runs. That makes the result
// independent of the line's direction, which cairo's own lines are not.
//
// A trace is a few thousand spans. Filled one by one, each is a path of its own through
// the graphics context; so a span that continues the last one in its column (or row) is
// joined to it, and the spans of one colour are gathered into one path and filled at once,
// before anything else is drawn. Axis-aligned rectangles without anti-aliasing cover exactly
// their pixels, so their union (non-zero winding) is what filling them one after the other
// gives.
#pragma once

#include "base/canvas.h"

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/graphics.h>
#include <wx/pen.h>

#include <functional>

/// @brief CCanvas on a wxDC for the length of one paint; gives the DC back its pen, brush,
/// font and text colours when destroyed.
class CDcCanvas final : public CCanvas {
public:
    /// Finds the bitmap of a resource id; an invalid bitmap means "no such bitmap".
    using BitmapLookup = std::function<wxBitmap(int nBitmapId)>;

    /// Starts like a fresh surface: black 1-pixel pen, white brush, black text on white,
    /// opaque text background, the DC's own font as the stock font, position (0, 0).
    explicit CDcCanvas(wxDC& dc, BitmapLookup lookup = {});
    ~CDcCanvas() override;
    CDcCanvas(const CDcCanvas&) = delete;
    CDcCanvas& operator=(const CDcCanvas&) = delete;

    CPen SelectPen(const CPen& pen) override;
    CBrush SelectBrush(const CBrush& brush) override;
    CFont SelectFont(const CFont& font) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(const CRect& rect, const CBrush& brush) override;
    void Rectangle(const CRect& rect) override;
    void Ellipse(const CRect& rect) override;
    void Arc(const CRect& rect, CPoint start, CPoint end) override;
    ColorRef SetTextColor(ColorRef color) override;
    ColorRef SetBkColor(ColorRef color) override;
    BkMode SetBkMode(BkMode mode) override;
    CSize GetTextExtent(const std::string& text) override;
    void DrawText(int x, int y, const std::string& text, const CRect* pClip) override;
    bool DrawBitmap(int nBitmapId, int x, int y) override;

    static wxColour ToWx(ColorRef color);

private:
    // The DC is either set up to fill pixel spans in the pen's colour, or to draw shapes
    // with the selected pen and brush; switching happens only when needed.
    enum class Mode { None, Spans, Shapes };
    void UseSpans();
    void UseShapes(bool withBrush);
    void Span(int x, int y, int w, int h);
    void EmitSpan(const wxRect& r);
    void FlushSpans();
    void StraightLine(int x0, int y0, int x1, int y1);
    void SlantedLine(int x0, int y0, int x1, int y1);
    wxPen MakeWxPen() const;

    wxDC& m_dc;
    BitmapLookup m_fnBitmap;
    CPen m_pen = CPen::Solid(0, 1);
    CBrush m_brush = CBrush::Solid(0x00FFFFFF);
    CFont m_font;
    CPoint m_pos;
    ColorRef m_crText = 0;
    ColorRef m_crBk = 0x00FFFFFF;
    BkMode m_bkMode = BkMode::Opaque;
    Mode m_mode = Mode::None;
    bool m_bShapeBrush = false;
    wxBrush m_spanBrush;
    wxGraphicsContext* m_pGc = nullptr; // the DC's, when it draws through one
    wxGraphicsPath m_spans;             // spans in the pen's colour not yet filled
    bool m_bSpansPending = false;
    wxRect m_heldSpan; // the last span, held back while the next ones continue it
    bool m_bSpanHeld = false;
    wxFont m_stockFont;
    // What the DC held on entry.
    wxPen m_entryPen;
    wxBrush m_entryBrush;
    wxFont m_entryFont;
    wxColour m_entryText;
    wxColour m_entryBk;
    int m_nEntryBkMode;
};
