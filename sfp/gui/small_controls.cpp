#include "small_controls.h"

#include "accessibility.h"
#include "base/literal_text.h"
#include "bitmaps.h"
#include "dc_canvas.h"

#include <wx/dcclient.h>

#include <optional>

namespace {

CRect ClientRect(const wxWindow& w)
{
    const wxSize s = w.GetClientSize();
    return CRect{0, 0, s.GetWidth(), s.GetHeight()};
}

} // namespace

CFont ToCanvasFont(const wxFont& font)
{
    return CFont{font.GetFaceName().utf8_string(), font.GetPointSize(),
                 font.GetWeight() >= wxFONTWEIGHT_BOLD, font.GetStyle() == wxFONTSTYLE_ITALIC};
}

CStatusLed::CStatusLed(ColorRef lamp, ColorRef back) : m_crLamp(lamp), m_crBack(back) {}

bool CStatusLed::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStatusLed::OnPaint, this);
    SetAccessibleRole(*this, AccessibleRole::Indicator);
    return true;
}

void CStatusLed::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    CDcCanvas canvas(dc);
    PaintStatusLed(canvas, ClientRect(*this), m_crLamp, m_crBack);
}

CColorLabel::CColorLabel(ColorRef back, ColorRef text, ColorRef bevel1, ColorRef bevel2, bool bevel,
                         const wxFont* font, wxWindow* fontWnd)
    : m_look(back, text, bevel1, bevel2, bevel), m_pFont(font), m_pFontWnd(fontWnd)
{
}

bool CColorLabel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    // The label draws its own background inside the bevel; its outermost ring shows the
    // window's background colour, which the owner sets to what lies behind the label.
    SetBackgroundColour(CDcCanvas::ToWx(m_look.GetBack()));
    Bind(wxEVT_PAINT, &CColorLabel::OnPaint, this);
    // Self-drawn: assistive tools learn its text from here, not from the pixels.
    SetAccessibleRole(*this, AccessibleRole::Label);
    return true;
}

// The label's two fonts as the core takes them: null where the label has none.
struct CColorLabel::Fonts {
    std::optional<CFont> window;
    std::optional<CFont> own;
    const CFont* Window() const { return window ? &*window : nullptr; }
    const CFont* Own() const { return own ? &*own : nullptr; }
};

CColorLabel::Fonts CColorLabel::CanvasFonts() const
{
    Fonts fonts;
    if (m_pFontWnd != nullptr) fonts.window = ToCanvasFont(m_pFontWnd->GetFont());
    if (m_pFont != nullptr) fonts.own = ToCanvasFont(*m_pFont);
    return fonts;
}

void CColorLabel::Draw(wxDC& dc) const
{
    CDcCanvas canvas(dc);
    const Fonts fonts = CanvasFonts();
    m_look.Paint(canvas, ClientRect(*this), fonts.Window(), fonts.Own());
}

void CColorLabel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

void CColorLabel::SetText(const std::string& text)
{
    if (IsShownOnScreen()) {
        wxClientDC dc(this);
        CDcCanvas canvas(dc);
        const Fonts fonts = CanvasFonts();
        m_look.SetText(canvas, ClientRect(*this), text, fonts.Window(), fonts.Own());
    } else {
        // Not on the screen yet: there is nothing to draw over, the first paint shows it.
        m_look.StoreText(text);
    }
    // A drawing outside a paint does not last on every toolkit: the next paint shows the
    // same text again.
    Refresh(false);
    SetAccessibleName(*this, wxString::FromUTF8(LiteralTextUtf8(text)));
}

CBitmapCtrl::CBitmapCtrl(int nBitmapId) : m_nBitmapId(nBitmapId) {}

bool CBitmapCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    Bind(wxEVT_PAINT, &CBitmapCtrl::OnPaint, this);
    return true;
}

void CBitmapCtrl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    CDcCanvas canvas(dc, [](int id) { return LoadSfpBitmap(id); });
    // The window's top-left corner in its own client coordinates: (0, 0) without a border.
    const wxPoint corner = ScreenToClient(GetScreenPosition());
    PaintBitmapCtrl(canvas, m_nBitmapId, CPoint{corner.x, corner.y});
}
