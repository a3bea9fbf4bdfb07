#include "support/recording_canvas.h"

#include <utility>

std::ostream& operator<<(std::ostream& os, const CPathStep& step)
{
    return os << (step.bLine ? "line(" : "move(") << step.pt.x << ',' << step.pt.y << ')';
}

CCanvasOp& CRecordingCanvas::Record(CCanvasOp::Kind kind)
{
    CCanvasOp& op = m_ops.emplace_back();
    op.kind = kind;
    op.pen = m_pen;
    op.brush = m_brush;
    op.font = m_font;
    return op;
}

CPen CRecordingCanvas::SelectPen(const CPen& pen)
{
    Record(CCanvasOp::Kind::SelectPen).pen = pen;
    return std::exchange(m_pen, pen);
}

CBrush CRecordingCanvas::SelectBrush(const CBrush& brush)
{
    Record(CCanvasOp::Kind::SelectBrush).brush = brush;
    return std::exchange(m_brush, brush);
}

CFont CRecordingCanvas::SelectFont(const CFont& font)
{
    Record(CCanvasOp::Kind::SelectFont).font = font;
    return std::exchange(m_font, font);
}

void CRecordingCanvas::MoveTo(int x, int y)
{
    Record(CCanvasOp::Kind::MoveTo).pt = CPoint{x, y};
    m_pos = CPoint{x, y};
}

void CRecordingCanvas::LineTo(int x, int y)
{
    CCanvasOp& op = Record(CCanvasOp::Kind::LineTo);
    op.pt2 = m_pos; // where the line starts
    op.pt = CPoint{x, y};
    m_pos = CPoint{x, y};
}

void CRecordingCanvas::FillRect(const CRect& rect, const CBrush& brush)
{
    CCanvasOp& op = Record(CCanvasOp::Kind::FillRect);
    op.rect = rect;
    op.brush = brush;
}

void CRecordingCanvas::Rectangle(const CRect& rect)
{
    Record(CCanvasOp::Kind::Rectangle).rect = rect;
}

void CRecordingCanvas::Ellipse(const CRect& rect) { Record(CCanvasOp::Kind::Ellipse).rect = rect; }

void CRecordingCanvas::Arc(const CRect& rect, CPoint start, CPoint end)
{
    CCanvasOp& op = Record(CCanvasOp::Kind::Arc);
    op.rect = rect;
    op.pt = start;
    op.pt2 = end;
}

ColorRef CRecordingCanvas::SetTextColor(ColorRef color)
{
    Record(CCanvasOp::Kind::SetTextColor).color = color;
    return std::exchange(m_crText, color);
}

ColorRef CRecordingCanvas::SetBkColor(ColorRef color)
{
    Record(CCanvasOp::Kind::SetBkColor).color = color;
    return std::exchange(m_crBk, color);
}

BkMode CRecordingCanvas::SetBkMode(BkMode mode)
{
    Record(CCanvasOp::Kind::SetBkMode).bkMode = mode;
    return std::exchange(m_bkMode, mode);
}

CSize CRecordingCanvas::GetTextExtent(const std::string& text)
{
    return CSize{m_charSize.cx * static_cast<int>(text.size()), m_charSize.cy};
}

void CRecordingCanvas::DrawText(int x, int y, const std::string& text, const CRect* pClip)
{
    CCanvasOp& op = Record(CCanvasOp::Kind::DrawText);
    op.pt = CPoint{x, y};
    op.text = text;
    op.color = m_crText;
    op.bkMode = m_bkMode;
    op.bClipped = pClip != nullptr;
    if (pClip) op.rect = *pClip;
}

bool CRecordingCanvas::DrawBitmap(int nBitmapId, int x, int y)
{
    CCanvasOp& op = Record(CCanvasOp::Kind::DrawBitmap);
    op.nId = nBitmapId;
    op.pt = CPoint{x, y};
    return m_bitmaps.count(nBitmapId) != 0;
}

std::vector<CSegment> CRecordingCanvas::Segments() const
{
    std::vector<CSegment> out;
    for (const CCanvasOp& op : m_ops)
        if (op.kind == CCanvasOp::Kind::LineTo) out.push_back(CSegment{op.pt2, op.pt, op.pen});
    return out;
}

std::vector<CPathStep> CRecordingCanvas::Path(ColorRef penColour) const
{
    std::vector<CPathStep> out;
    for (const CCanvasOp& op : m_ops) {
        const bool move = op.kind == CCanvasOp::Kind::MoveTo;
        if ((move || op.kind == CCanvasOp::Kind::LineTo) && op.pen.crColor == penColour &&
            op.pen.style != PenStyle::Null)
            out.push_back(CPathStep{!move, op.pt});
    }
    return out;
}

std::size_t CRecordingCanvas::Count(CCanvasOp::Kind kind) const
{
    std::size_t n = 0;
    for (const CCanvasOp& op : m_ops)
        n += op.kind == kind ? 1 : 0;
    return n;
}
