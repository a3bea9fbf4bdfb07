// The drawing surface of the toolkit-free core. The display, the status lamp, the labels
// and the bitmap control paint through it; sfp/gui adapts it to a wxDC and the tests
// record it.
//
// The rules are the classic raster ones that the drawing code counts pixels by:
// - a line drawn with LineTo leaves out its end point, so a polyline paints every pixel
//   once and a stroke from y = a to y = b covers a .. b - 1 (or b + 1 .. a upwards);
// - a rectangle (filled or outlined) covers its left and top edges and leaves out its
//   right and bottom ones: CRect{2, 1, 6, 3} covers x = 2..5, y = 1..2;
// - selecting a pen, brush or font gives back the one that was selected before, so a
//   caller can restore the surface as it found it.
#pragma once

#include "base/colors.h"

#include <string>

/// @brief A point in client pixels, x to the right, y downwards.
struct CPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const CPoint&, const CPoint&) = default;
};

/// @brief A size in pixels.
struct CSize {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

/// @brief A rectangle in client pixels; right and bottom are exclusive.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    /// Shrinks the rectangle by d on every side (a negative d grows it).
    CRect Deflated(int d) const { return CRect{left + d, top + d, right - d, bottom - d}; }
    friend bool operator==(const CRect&, const CRect&) = default;
};

/// Line styles of a pen; Null draws nothing (outlines left out).
enum class PenStyle { Solid, Dash, Dot, Null };

/// @brief A pen: colour, width in pixels and style.
struct CPen {
    ColorRef crColor = 0;
    int nWidth = 1;
    PenStyle style = PenStyle::Solid;

    static CPen Solid(ColorRef color, int width = 1) { return CPen{color, width, PenStyle::Solid}; }
    static CPen Null() { return CPen{0, 1, PenStyle::Null}; }
    friend bool operator==(const CPen&, const CPen&) = default;
};

/// Fill styles of a brush; Null fills nothing.
enum class BrushStyle { Solid, Null };

/// @brief A brush: colour and style.
struct CBrush {
    ColorRef crColor = 0;
    BrushStyle style = BrushStyle::Solid;

    static CBrush Solid(ColorRef color) { return CBrush{color, BrushStyle::Solid}; }
    static CBrush Null() { return CBrush{0, BrushStyle::Null}; }
    friend bool operator==(const CBrush&, const CBrush&) = default;
};

/// Whether text paints its background box in the background colour.
enum class BkMode { Transparent, Opaque };

/// @brief A font choice. A point size of 0 names the surface's stock (system) font.
struct CFont {
    std::string strFace;
    int nPointSize = 0;
    bool bBold = false;
    bool bItalic = false;

    bool IsStock() const { return nPointSize <= 0; }
    static CFont Stock() { return CFont{}; }
    friend bool operator==(const CFont&, const CFont&) = default;
};

/// @brief Abstract 2-D surface with pens, brushes, lines, rectangles, ellipses, arcs, text
/// and bitmaps, following the raster rules above.
class CCanvas {
public:
    virtual ~CCanvas() = default;

    /// Selects a pen; returns the one selected before.
    virtual CPen SelectPen(const CPen& pen) = 0;
    /// Selects a brush (used by Rectangle and Ellipse); returns the one selected before.
    virtual CBrush SelectBrush(const CBrush& brush) = 0;
    /// Selects the text font; returns the one selected before.
    virtual CFont SelectFont(const CFont& font) = 0;

    /// Sets the current position.
    virtual void MoveTo(int x, int y) = 0;
    /// Draws with the current pen from the current position to (x, y), leaving out (x, y)
    /// itself, and makes (x, y) the current position.
    virtual void LineTo(int x, int y) = 0;

    /// Fills the rectangle with the brush, no outline; right and bottom edges left out.
    virtual void FillRect(const CRect& rect, const CBrush& brush) = 0;
    /// Outlines the rectangle in the current pen (inside its bounds) and fills the inside
    /// with the current brush; right and bottom edges left out.
    virtual void Rectangle(const CRect& rect) = 0;
    /// The ellipse inscribed in the rectangle: outline in the current pen, inside in the
    /// current brush.
    virtual void Ellipse(const CRect& rect) = 0;
    /// The arc of the ellipse inscribed in rect, counter-clockwise from the ray through
    /// start to the ray through end, in the current pen.
    virtual void Arc(const CRect& rect, CPoint start, CPoint end) = 0;

    /// Text attributes; each returns the previous value.
    virtual ColorRef SetTextColor(ColorRef color) = 0;
    virtual ColorRef SetBkColor(ColorRef color) = 0;
    virtual BkMode SetBkMode(BkMode mode) = 0;
    /// Size of one line of text in the selected font.
    virtual CSize GetTextExtent(const std::string& text) = 0;
    /// One line of text with its top-left corner at (x, y), in the selected font; clipped to
    /// *pClip when pClip is not null.
    virtual void DrawText(int x, int y, const std::string& text, const CRect* pClip) = 0;

    /// Copies bitmap resource nBitmapId at its natural size with its top-left corner at
    /// (x, y). Returns false, drawing nothing, when the surface knows no such bitmap.
    virtual bool DrawBitmap(int nBitmapId, int x, int y) = 0;
};
