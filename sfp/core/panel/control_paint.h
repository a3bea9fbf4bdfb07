// How the panel form's small controls and its background paint themselves: the round
// status lamp, the coloured labels with their bevel, the bitmap controls and the raised
// working area. Written against the canvas so that tests can compare exact calls.
#pragma once

#include "base/canvas.h"
#include "base/colors.h"

#include <string>

/// The lamp: a raised ring in button colours around a disc of the lamp colour, centred in
/// the item rectangle on a background of back.
void PaintStatusLed(CCanvas& canvas, const CRect& item, ColorRef lamp, ColorRef back);

/// The bitmap control: bitmap nBitmapId at its natural size, its corner at origin.
void PaintBitmapCtrl(CCanvas& canvas, int nBitmapId, CPoint origin);

/// The form's background: dark grey, with the working area (frame, in form pixels) drawn as
/// a light grey plate raised by a two-pixel bevel.
void PaintFormBackground(CCanvas& canvas, const CRect& client, const CRect& frame);

/// @brief The look of a coloured label: background, text colour, optional two-colour bevel
/// and one line of centred text.
class CColorLabelLook {
public:
    CColorLabelLook(ColorRef back, ColorRef text, ColorRef bevel1, ColorRef bevel2, bool bevel);

    /// A full paint of the client rectangle. windowFont is the font window's current font,
    /// font the label's own; either may be null.
    void Paint(CCanvas& canvas, const CRect& client, const CFont* windowFont,
               const CFont* font) const;
    /// Stores text and draws it at once over the old one, without waiting for a paint.
    void SetText(CCanvas& canvas, const CRect& client, const std::string& text,
                 const CFont* windowFont, const CFont* font);
    /// Stores text for the next paint, drawing nothing (the label is not on the screen).
    void StoreText(const std::string& text) { m_strText = text; }
    /// Exchanges the two bevel colours: sunken becomes raised and back.
    void SwapBevel();

    const std::string& GetText() const { return m_strText; }
    ColorRef GetBevel1() const { return m_crBevel1; }
    ColorRef GetBevel2() const { return m_crBevel2; }
    ColorRef GetBack() const { return m_crBack; }

private:
    std::string m_strText;
    ColorRef m_crBack;
    ColorRef m_crText;
    ColorRef m_crBevel1;
    ColorRef m_crBevel2;
    bool m_bBevel;
};

/// Where one line of text of the given size stands centred in rect; a text as wide (or
/// as high) as the rectangle or more starts at 0 on that axis.
CPoint CentredTextPosition(const CRect& rect, CSize text);
