// The small controls that give the panel form its look: the status lamp, the coloured
// labels and the bitmap controls. They take no input and paint through the core.
#pragma once

#include "panel/control_paint.h"

#include <wx/font.h>
#include <wx/window.h>

/// @brief The round status lamp (green: a real instrument; dark grey: emulated).
class CStatusLed : public wxWindow {
public:
    CStatusLed(ColorRef lamp, ColorRef back);
    /// Takes the place and size of the template's control.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    bool AcceptsFocus() const override { return false; }
    ColorRef GetLampColor() const { return m_crLamp; }

private:
    void OnPaint(wxPaintEvent& event);
    ColorRef m_crLamp;
    ColorRef m_crBack;
};

/// @brief A label: coloured background, optional two-colour bevel, one line of centred text.
class CColorLabel : public wxWindow {
public:
    CColorLabel(ColorRef back, ColorRef text, ColorRef bevel1, ColorRef bevel2, bool bevel,
                const wxFont* font = nullptr, wxWindow* fontWnd = nullptr);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    bool AcceptsFocus() const override { return false; }

    /// Changes the text and draws it at once.
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_look.GetText(); }
    void SetFontWnd(wxWindow* fontWnd) { m_pFontWnd = fontWnd; }
    void SwapBevel() { m_look.SwapBevel(); }
    const CColorLabelLook& GetLook() const { return m_look; }
    /// Paints the label, as its paint handler does, into any DC of its size.
    void Draw(wxDC& dc) const;

private:
    struct Fonts;
    Fonts CanvasFonts() const;
    void OnPaint(wxPaintEvent& event);
    CColorLabelLook m_look;
    const wxFont* m_pFont;
    wxWindow* m_pFontWnd;
};

/// @brief A static control that shows one bitmap resource at its natural size.
class CBitmapCtrl : public wxWindow {
public:
    explicit CBitmapCtrl(int nBitmapId);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    bool AcceptsFocus() const override { return false; }
    int GetBitmapId() const { return m_nBitmapId; }

private:
    void OnPaint(wxPaintEvent& event);
    int m_nBitmapId;
};

/// The core's font description of a wx font.
CFont ToCanvasFont(const wxFont& font);
