// The XY waveform display of the panel form: a button-like control that shows up to ten
// traces over a grid on a black screen, and reports clicks and double-clicks to its
// parent, which takes a reading on either.
#pragma once

#include "display/levels_overlay.h"
#include "display/xy_cursors.h"
#include "display/xy_display_model.h"
#include "display/xy_view.h"

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/event.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/// Sent (as a wxCommandEvent with the control's id, propagating to the parent) when the
/// display is clicked, like a button's click notification.
wxDECLARE_EVENT(SFP_EVT_DISPLAY_CLICKED, wxCommandEvent);
/// Sent when the display is double-clicked, like a button's double-click notification.
wxDECLARE_EVENT(SFP_EVT_DISPLAY_DCLICKED, wxCommandEvent);
/// Sent (with the control's id, propagating to the parent) whenever what the operator
/// sees changes other than by new data: a zoom, a pan, cursors turned on, off, picked or
/// moved (also at each step of a drag), new units for the readout.
wxDECLARE_EVENT(SFP_EVT_DISPLAY_VIEW_CHANGED, wxCommandEvent);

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

    // Zoom and pan of the time axis: the wheel (about the pointer), Shift+wheel (pan),
    // + and - (about the centre), Home and Zoom to Fit (the default picture).
    const CXYView& GetView() const { return m_view; }
    void ZoomAbout(double x, double factor);
    void ZoomCentre(double factor);
    void Pan(double dx);
    void ZoomToFit();
    /// The samples of an n-sample trace the display shows now: [first, end).
    void VisibleSamples(std::int32_t n, std::int32_t& first, std::int32_t& end) const
    {
        m_view.VisibleSamples(n, first, end);
    }

    // Cursors: two time and two voltage cursors, dragged with the mouse, picked with 1 .. 4
    // and moved with the arrow keys; Escape turns them off.
    const CXYCursors& GetCursors() const { return m_cursors; }
    void ShowTimeCursors(bool on);
    void ShowVoltCursors(bool on);
    void HideCursors();
    /// Moves a cursor that is on to a position in data units (x: sample index, y: code).
    void SetCursorPosition(int id, double value);
    /// The units of the data: seconds per sample (0: not known) and volts per code of the
    /// common axis (0: not known). The panel tells them with every reading.
    void SetUnits(double secondsPerSample, double voltsPerCode);
    /// What the cursors read now.
    CXYCursorReadout GetReadout() const { return m_cursors.Readout(m_model); }
    /// The 50 % crossings a time cursor snaps to while Ctrl is held, as x positions (sample
    /// index), asked once when a time cursor is grabbed. Without one there is no snap.
    using CrossingsProvider = std::function<std::vector<double>()>;
    void SetCrossingsProvider(CrossingsProvider provider) { m_fnCrossings = std::move(provider); }
    /// The scaling the display draws with now (the plot's pixels, zoomed as it is).
    CXYScaling Scaling() const;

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
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void Press();
    /// A press on a cursor line grabs it; true when one was grabbed.
    bool Grab(const wxPoint& at);
    void Drag(const wxMouseEvent& event);
    /// Redraws and tells listeners after a change of view or cursors.
    void ViewChanged(bool changed);

    CXYDisplayModel m_model;
    std::unique_ptr<CLevelsOverlay> m_pLevels;

    CXYView m_view;
    CXYCursors m_cursors;
    CrossingsProvider m_fnCrossings;
    std::vector<double> m_snapCrossings; // the crossings of the reading, for this drag
    int m_nDragging = XY_CURSOR_NONE;    // the cursor held by the mouse
    double m_dWheelRotation = 0.0;       // wheel rotation not yet a whole notch (touchpads)
    bool m_bRepaintOnRelease = false;
    bool m_bPressed = false;
    bool m_bClickOnRelease = false; // the press was a single press, not a double-click
    bool m_bSpaceDown = false;      // Space went down while the display had the focus
};
