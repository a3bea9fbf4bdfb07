// A canvas that draws nothing and records every call, for exact comparisons of what the
// core's painting code asks for.
#pragma once

#include "base/canvas.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

/// @brief One recorded canvas call with its arguments.
struct CCanvasOp {
    enum class Kind {
        SelectPen,
        SelectBrush,
        SelectFont,
        MoveTo,
        LineTo,
        FillRect,
        Rectangle,
        Ellipse,
        Arc,
        SetTextColor,
        SetBkColor,
        SetBkMode,
        DrawText,
        DrawBitmap,
    };
    Kind kind = Kind::MoveTo;
    CPoint pt;    ///< MoveTo / LineTo target, text or bitmap position, arc start
    CPoint pt2;   ///< arc end
    CRect rect;   ///< rectangle, ellipse or arc bounds; text clip
    CPen pen;     ///< the pen selected (SelectPen) or current (drawing calls)
    CBrush brush; ///< the brush selected (SelectBrush, FillRect) or current
    CFont font;   ///< SelectFont, or the current font of DrawText
    ColorRef color = 0;
    BkMode bkMode = BkMode::Opaque;
    std::string text;
    bool bClipped = false;
    int nId = 0;
};

/// @brief A step of a drawn path: a move to, or a line to, a point.
struct CPathStep {
    bool bLine = false;
    CPoint pt;
    friend bool operator==(const CPathStep&, const CPathStep&) = default;
};
std::ostream& operator<<(std::ostream& os, const CPathStep& step);
inline CPathStep PathMove(int x, int y) { return CPathStep{false, CPoint{x, y}}; }
inline CPathStep PathLine(int x, int y) { return CPathStep{true, CPoint{x, y}}; }

/// @brief A line segment as drawn: from the current position to the LineTo point.
struct CSegment {
    CPoint from;
    CPoint to;
    CPen pen;
};

/// @brief Records every call; starts like a fresh surface (black 1-pixel pen, white brush,
/// black text on white, opaque, stock font) at position (0, 0).
class CRecordingCanvas : public CCanvas {
public:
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

    /// Text metrics: every character is this wide, every line this high.
    void SetCharSize(CSize size) { m_charSize = size; }
    /// Makes a bitmap known to DrawBitmap.
    void AddBitmap(int nBitmapId, CSize size) { m_bitmaps[nBitmapId] = size; }

    const std::vector<CCanvasOp>& Ops() const { return m_ops; }
    void Clear() { m_ops.clear(); }
    CPen CurrentPen() const { return m_pen; }
    CBrush CurrentBrush() const { return m_brush; }

    /// Every LineTo with its pen, in order.
    std::vector<CSegment> Segments() const;
    /// MoveTo and LineTo calls made while a pen of this colour was selected, in order.
    std::vector<CPathStep> Path(ColorRef penColour) const;
    /// Number of recorded calls of a kind.
    std::size_t Count(CCanvasOp::Kind kind) const;

private:
    CCanvasOp& Record(CCanvasOp::Kind kind);

    std::vector<CCanvasOp> m_ops;
    CPen m_pen = CPen::Solid(0, 1);
    CBrush m_brush = CBrush::Solid(0x00FFFFFF);
    CFont m_font;
    CPoint m_pos;
    ColorRef m_crText = 0;
    ColorRef m_crBk = 0x00FFFFFF;
    BkMode m_bkMode = BkMode::Opaque;
    CSize m_charSize{6, 13};
    std::map<int, CSize> m_bitmaps;
};
