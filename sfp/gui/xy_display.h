// The XY waveform display of the panel form: a button-like control that shows up to ten
// traces over a grid on a black screen, and reports clicks and double-clicks to its
// parent, which takes a reading on either.
#pragma once

#include "display/levels_overlay.h"
#include "display/xy_display_model.h"

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/event.h>

#include <cstdint>
#include <memory>

/// Sent (as a wxCommandEvent with the control's id, propagating to the parent) when the
/// display is clicked, like a button's click notification.
wxDECLARE_EVENT(SFP_EVT_DISPLAY_CLICKED, wxCommandEvent);
/// Sent when the display is double-clicked, like a button's double-click notification.
wxDECLARE_EVENT(SFP_EVT_DISPLAY_DCLICKED, wxCommandEvent);

/// @brief The XY display control: owns the traces, redraws after every accepted data
/// operation, and paints through the core's drawing code.
class CXYDisplay : public wxControl {
public:
    CXYDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~CXYDisplay() override;

    // The data operations; each one that is not refused redraws the display.
    void SetAxisRange(double xStart, double xSpan, double yStart, double ySpan);
    void SetGrid(ColorRef gridColour, double xGridStep, std::int32_t xMinorTicks,
                 double xGridOrigin, double yGridStep, std::int32_t yMinorTicks,
                 double yGridOrigin);
    void ShowTrace(std::int32_t slot, bool show);
    void SetTraceInt16(std::int32_t slot, std::int32_t count, const std::int16_t* samples);
    void SetTraceDouble(std::int32_t slot, std::int32_t count, const double* samples);
    void SetXInt16(std::int32_t slot, std::int32_t count, const std::int16_t* values);
    void SetXDouble(std::int32_t slot, std::int32_t count, const double* values);
    void SetXOffset(std::int32_t slot, double offset);
    void SetTraceColour(std::int32_t slot, ColorRef colour);

    /// What the display holds.
    const CXYDisplayModel& GetModel() const { return m_model; }
    /// Test seam of the model: decides whether each allocation may go ahead.
    void SetAllocationGate(CXYDisplayModel::AllocationGate gate);
    /// Set by a double-click, used by the next release of the left button.
    bool IsRepaintOnRelease() const { return m_bRepaintOnRelease; }

    /// What "show levels" draws over the traces (a copy); null: nothing, the default.
    void SetLevelsOverlay(const CLevelsOverlay* overlay);
    const CLevelsOverlay* GetLevelsOverlay() const { return m_pLevels.get(); }

    /// Draws the whole control, as a paint does, into any DC of the control's size.
    void Draw(wxDC& dc) const;
    /// The control's drawing, pixel for pixel as a paint puts it on the screen.
    wxBitmap Picture() const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void Changed(bool accepted);
    void Notify(wxEventType type);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void Press();

    CXYDisplayModel m_model;
    std::unique_ptr<CLevelsOverlay> m_pLevels;
    bool m_bRepaintOnRelease = false;
    bool m_bPressed = false;
    bool m_bClickOnRelease = false; // the press was a single press, not a double-click
    bool m_bSpaceDown = false;      // Space went down while the display had the focus
};
