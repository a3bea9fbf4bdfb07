#include "xy_display.h"

#include "dc_canvas.h"
#include "display/xy_display_render.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>

wxDEFINE_EVENT(SFP_EVT_DISPLAY_CLICKED, wxCommandEvent);
wxDEFINE_EVENT(SFP_EVT_DISPLAY_DCLICKED, wxCommandEvent);
wxDEFINE_EVENT(SFP_EVT_DISPLAY_VIEW_CHANGED, wxCommandEvent);

CXYDisplay::CXYDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    // Everything is painted anew, background included: no erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxControl::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
    // Bound first, so they run last: a handler bound later (a test's, the form's) sees
    // paints and mouse events first and Skip()s them on to these.
    Bind(wxEVT_PAINT, &CXYDisplay::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CXYDisplay::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CXYDisplay::OnLeftDClick, this);
    Bind(wxEVT_LEFT_UP, &CXYDisplay::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CXYDisplay::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CXYDisplay::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CXYDisplay::OnKeyUp, this);
    Bind(wxEVT_KILL_FOCUS, &CXYDisplay::OnKillFocus, this);
    Bind(wxEVT_MOTION, &CXYDisplay::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CXYDisplay::OnWheel, this);
    Bind(wxEVT_CHAR_HOOK, &CXYDisplay::OnCharHook, this);
}

CXYDisplay::~CXYDisplay()
{
    if (HasCapture()) ReleaseMouse();
}

wxSize CXYDisplay::DoGetBestSize() const
{
    // The form's 200 x 140 dialog units at the classic 6 x 13 base units.
    return FromDIP(wxSize(300, 228));
}

void CXYDisplay::Changed(bool accepted)
{
    if (accepted) Refresh(true);
}

void CXYDisplay::SetAxisRange(double xStart, double xSpan, double yStart, double ySpan)
{
    Changed(m_model.SetAxisRange(xStart, xSpan, yStart, ySpan));
    // A new reading keeps the zoom; a record of another length moves it inside.
    m_view.SetRecord(m_model.GetXMin(), m_model.GetXMax());
}

void CXYDisplay::SetGrid(ColorRef gridColour, double xGridStep, std::int32_t xMinorTicks,
                         double xGridOrigin, double yGridStep, std::int32_t yMinorTicks,
                         double yGridOrigin)
{
    Changed(m_model.SetGrid(gridColour, xGridStep, xMinorTicks, xGridOrigin, yGridStep, yMinorTicks,
                            yGridOrigin));
}

void CXYDisplay::ShowTrace(std::int32_t slot, bool show) { Changed(m_model.ShowTrace(slot, show)); }

void CXYDisplay::SetTraceInt16(std::int32_t slot, std::int32_t count, const std::int16_t* samples)
{
    Changed(m_model.SetTraceInt16(slot, count, samples));
}

void CXYDisplay::SetTraceDouble(std::int32_t slot, std::int32_t count, const double* samples)
{
    Changed(m_model.SetTraceDouble(slot, count, samples));
}

void CXYDisplay::SetXInt16(std::int32_t slot, std::int32_t count, const std::int16_t* values)
{
    Changed(m_model.SetXInt16(slot, count, values));
}

void CXYDisplay::SetXDouble(std::int32_t slot, std::int32_t count, const double* values)
{
    Changed(m_model.SetXDouble(slot, count, values));
}

void CXYDisplay::SetXOffset(std::int32_t slot, double offset)
{
    Changed(m_model.SetXOffset(slot, offset));
}

void CXYDisplay::SetTraceColour(std::int32_t slot, ColorRef colour)
{
    Changed(m_model.SetTraceColour(slot, colour));
}

void CXYDisplay::SetAllocationGate(CXYDisplayModel::AllocationGate gate)
{
    m_model.SetAllocationGate(std::move(gate));
}

void CXYDisplay::Draw(wxDC& dc) const
{
    const wxSize size = GetClientSize();
    CDcCanvas canvas(dc);
    const CRect client{0, 0, size.x, size.y};
    CXYDisplayRenderer::Draw(canvas, m_model, client, CXYOverlay{&m_view, &m_cursors});
    if (m_pLevels)
        DrawLevelsOverlay(canvas, CXYDisplayRenderer::Scaling(m_model, client, &m_view),
                          *m_pLevels);
}

void CXYDisplay::SetLevelsOverlay(const CLevelsOverlay* overlay)
{
    if (overlay == nullptr && !m_pLevels) return;
    m_pLevels = overlay != nullptr ? std::make_unique<CLevelsOverlay>(*overlay) : nullptr;
    Refresh(true);
}

CXYScaling CXYDisplay::Scaling() const
{
    const wxSize size = GetClientSize();
    return CXYDisplayRenderer::Scaling(m_model, CRect{0, 0, size.x, size.y}, &m_view);
}

void CXYDisplay::ViewChanged(bool changed)
{
    if (!changed) return;
    Refresh(true);
    Notify(SFP_EVT_DISPLAY_VIEW_CHANGED);
}

void CXYDisplay::ZoomAbout(double x, double factor) { ViewChanged(m_view.ZoomAbout(x, factor)); }

void CXYDisplay::ZoomCentre(double factor) { ViewChanged(m_view.ZoomCentre(factor)); }

void CXYDisplay::Pan(double dx) { ViewChanged(m_view.Pan(dx)); }

void CXYDisplay::ZoomToFit() { ViewChanged(m_view.Reset()); }

void CXYDisplay::ShowTimeCursors(bool on)
{
    const bool was = m_cursors.TimeOn();
    m_cursors.ShowTime(on, Scaling());
    ViewChanged(was != on);
}

void CXYDisplay::ShowVoltCursors(bool on)
{
    const bool was = m_cursors.VoltOn();
    m_cursors.ShowVolt(on, Scaling());
    ViewChanged(was != on);
}

void CXYDisplay::HideCursors()
{
    const bool was = m_cursors.AnyOn();
    m_cursors.HideAll();
    m_nDragging = XY_CURSOR_NONE;
    ViewChanged(was);
}

void CXYDisplay::SetCursorPosition(int id, double value)
{
    if (!m_cursors.IsOn(id) || m_cursors.Position(id) == value) return;
    m_cursors.SetPosition(id, value);
    ViewChanged(true);
}

void CXYDisplay::SetUnits(double secondsPerSample, double voltsPerCode)
{
    const double s = m_cursors.SecondsPerX(), v = m_cursors.VoltsPerY();
    m_cursors.SetUnits(secondsPerSample, voltsPerCode);
    // Only the readout changes, and only while cursors show it.
    ViewChanged(m_cursors.AnyOn() && (s != m_cursors.SecondsPerX() || v != m_cursors.VoltsPerY()));
}

wxBitmap CXYDisplay::Picture() const
{
    // The drawing fills every pixel of the client area, so nothing of the bitmap's own
    // content shows through.
    wxBitmap picture(GetClientSize(), 24);
    {
        wxMemoryDC dc(picture);
        Draw(dc);
    }
    return picture;
}

void CXYDisplay::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    Draw(dc);
}

void CXYDisplay::Notify(wxEventType type)
{
    wxCommandEvent event(type, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event); // a command event: goes on to the parent
}

// The button's own handling, as the platform's owner-drawn push button has it: pressed on
// the way down, clicked when released over it. A double-click is reported once, by the
// double-click notification on the second press; the second release reports nothing, so
// one double-click is two notifications (the first click, then the double-click).
void CXYDisplay::Press()
{
    if (m_bPressed) return;
    m_bPressed = true;
    if (!HasCapture()) CaptureMouse();
}

bool CXYDisplay::Grab(const wxPoint& at)
{
    const int id = m_cursors.HitTest(Scaling(), at.x, at.y);
    if (id == XY_CURSOR_NONE) return false;
    m_nDragging = id;
    m_snapCrossings.clear();
    if ((id == XY_CURSOR_T1 || id == XY_CURSOR_T2) && m_fnCrossings)
        m_snapCrossings = m_fnCrossings();
    const bool picked = m_cursors.Select(id);
    m_bClickOnRelease = false;
    if (!HasCapture()) CaptureMouse();
    ViewChanged(picked);
    return true;
}

void CXYDisplay::Drag(const wxMouseEvent& event)
{
    const int id = m_nDragging;
    const double before = m_cursors.Position(id);
    // Ctrl held: a time cursor goes to the nearest crossing within reach.
    const bool snap = event.ControlDown() && (id == XY_CURSOR_T1 || id == XY_CURSOR_T2);
    m_cursors.DragTo(id, Scaling(), event.GetX(), event.GetY(), m_view.RecordMin(),
                     m_view.RecordMax(), snap ? &m_snapCrossings : nullptr);
    ViewChanged(m_cursors.Position(id) != before);
}

void CXYDisplay::OnLeftDown(wxMouseEvent& event)
{
    // A push button takes the focus when it is clicked, so Space can click it next.
    if (FindFocus() != this) SetFocus();
    // A press on a cursor line moves the cursor and takes no reading.
    if (Grab(event.GetPosition())) return;
    m_bClickOnRelease = true;
    Press();
    event.Skip();
}

void CXYDisplay::OnMotion(wxMouseEvent& event)
{
    if (m_nDragging != XY_CURSOR_NONE && event.LeftIsDown()) Drag(event);
    event.Skip();
}

void CXYDisplay::OnLeftDClick(wxMouseEvent& event)
{
    // The second press of a double-click on a cursor grabs it again, and reads nothing.
    if (m_nDragging != XY_CURSOR_NONE || Grab(event.GetPosition())) return;
    m_bRepaintOnRelease = true;
    Notify(SFP_EVT_DISPLAY_DCLICKED);
    // Held down as a press is, but its release is no click of its own (also where the
    // toolkit reports the second press before the double-click).
    m_bClickOnRelease = false;
    Press();
    event.Skip();
}

void CXYDisplay::OnLeftUp(wxMouseEvent& event)
{
    if (m_nDragging != XY_CURSOR_NONE) {
        Drag(event);
        m_nDragging = XY_CURSOR_NONE;
        if (HasCapture() && !m_bPressed) ReleaseMouse();
    }
    if (m_bRepaintOnRelease) {
        Refresh(true);
        Update();
        m_bRepaintOnRelease = false;
    }
    if (m_bPressed) {
        m_bPressed = false;
        if (HasCapture()) ReleaseMouse();
        // Released over the control: a click. Dragged off first: no click.
        if (m_bClickOnRelease && GetClientRect().Contains(event.GetPosition()))
            Notify(SFP_EVT_DISPLAY_CLICKED);
    }
    m_bClickOnRelease = false;
    event.Skip();
}

void CXYDisplay::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_nDragging = XY_CURSOR_NONE;
    m_bPressed = false;
    m_bClickOnRelease = false;
}

// Space pressed and released while the display has the focus clicks it, as it clicks any
// push button. Auto-repeat while Space is held gives no further clicks.
void CXYDisplay::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers()) {
        m_bSpaceDown = true;
        return;
    }
    event.Skip();
}

void CXYDisplay::OnKeyUp(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_SPACE && m_bSpaceDown) {
        m_bSpaceDown = false;
        Notify(SFP_EVT_DISPLAY_CLICKED);
        return;
    }
    event.Skip();
}

void CXYDisplay::OnKillFocus(wxFocusEvent& event)
{
    m_bSpaceDown = false; // a Space released elsewhere clicks nothing here
    event.Skip();
}

// The wheel zooms the time axis about the pointer, a notch a step of 1.5; with Shift (or
// a sideways wheel) it pans by a tenth of the view per notch.
void CXYDisplay::OnWheel(wxMouseEvent& event)
{
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    m_dWheelRotation += static_cast<double>(event.GetWheelRotation()) / delta;
    const double notches = std::trunc(m_dWheelRotation);
    if (notches == 0.0) return;
    m_dWheelRotation -= notches;
    const bool pan = event.ShiftDown() || event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
    if (pan) {
        // Away from the operator (up) goes back in time, as scrolling up goes back.
        const double sign = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL ? 1.0 : -1.0;
        Pan(sign * notches * (m_view.XMax() - m_view.XMin()) / 10.0);
        return;
    }
    const CXYScaling sc = Scaling();
    if (!sc.XHasScale()) return;
    const int px = std::clamp(event.GetX(), sc.Left(), sc.Right());
    ZoomAbout(sc.UnmapX(px), std::pow(CXYView::ZOOM_STEP, notches));
}

// The display's own keys, taken before the form sees them; every other key (Space, Enter,
// Tab, the menu keys) goes on as before.
void CXYDisplay::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool shift = event.ShiftDown();
    auto arrow = [&](bool horizontal, int dir) {
        if (m_cursors.Selected() == XY_CURSOR_NONE) return false;
        const int modifiers = event.GetModifiers() & ~wxMOD_SHIFT;
        if (modifiers != 0) return false;
        ViewChanged(m_cursors.Step(Scaling(), horizontal, dir, shift, m_view.RecordMin(),
                                   m_view.RecordMax()));
        return true;
    };
    bool used = true;
    switch (key) {
    case '1':
    case '2':
    case '3':
    case '4':
    case WXK_NUMPAD1:
    case WXK_NUMPAD2:
    case WXK_NUMPAD3:
    case WXK_NUMPAD4: {
        const int id = (key >= WXK_NUMPAD1 && key <= WXK_NUMPAD4) ? key - WXK_NUMPAD1 : key - '1';
        used = !event.HasAnyModifiers() && m_cursors.IsOn(id);
        if (used) ViewChanged(m_cursors.Select(id));
        break;
    }
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        used = arrow(true, -1);
        break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        used = arrow(true, +1);
        break;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        used = arrow(false, +1);
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        used = arrow(false, -1);
        break;
    case WXK_ESCAPE:
        used = m_cursors.AnyOn();
        if (used) HideCursors();
        break;
    case '+':
    case '=': // + without Shift on many layouts
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
        ZoomCentre(CXYView::ZOOM_STEP);
        break;
    case '-':
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
        ZoomCentre(1.0 / CXYView::ZOOM_STEP);
        break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        used = !event.HasAnyModifiers();
        if (used) ZoomToFit();
        break;
    default:
        used = false;
    }
    if (!used) event.Skip();
}
