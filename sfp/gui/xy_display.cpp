#include "xy_display.h"

#include "dc_canvas.h"
#include "display/xy_display_render.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

wxDEFINE_EVENT(SFP_EVT_DISPLAY_CLICKED, wxCommandEvent);
wxDEFINE_EVENT(SFP_EVT_DISPLAY_DCLICKED, wxCommandEvent);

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
    CXYDisplayRenderer::Draw(canvas, m_model, client);
    if (m_pLevels) {
        int left = 0, top = 0, right = 0, bottom = 0;
        CXYDisplayRenderer::PlotRect(client, left, top, right, bottom);
        DrawLevelsOverlay(canvas, CXYScaling(m_model, left, top, right, bottom), *m_pLevels);
    }
}

void CXYDisplay::SetLevelsOverlay(const CLevelsOverlay* overlay)
{
    if (overlay == nullptr && !m_pLevels) return;
    m_pLevels = overlay != nullptr ? std::make_unique<CLevelsOverlay>(*overlay) : nullptr;
    Refresh(true);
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

void CXYDisplay::OnLeftDown(wxMouseEvent& event)
{
    // A push button takes the focus when it is clicked, so Space can click it next.
    if (FindFocus() != this) SetFocus();
    m_bClickOnRelease = true;
    Press();
    event.Skip();
}

void CXYDisplay::OnLeftDClick(wxMouseEvent& event)
{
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
