// The display control on the screen: what it paints through the wxDC canvas, when it
// repaints, and what its mouse handling tells the parent.
#include "xy_display.h"

#include "display/xy_display_render.h"
#include "gui_test_util.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The panel's display: 299 x 227 pixels, whose plot is 288 columns wide.
const wxSize DISPLAY_SIZE(299, 227);
constexpr ColorRef GREY = 0x00808080;

// Just enough of the core's canvas to know which pixels each trace segment starts on.
class CSegmentStarts : public CCanvas {
public:
    std::vector<std::pair<CPoint, ColorRef>> starts;
    CPen SelectPen(const CPen& pen) override { return std::exchange(m_pen, pen); }
    CBrush SelectBrush(const CBrush& b) override { return b; }
    CFont SelectFont(const CFont& f) override { return f; }
    void MoveTo(int x, int y) override { m_pos = CPoint{x, y}; }
    void LineTo(int x, int y) override
    {
        if (!(m_pos == CPoint{x, y})) starts.emplace_back(m_pos, m_pen.crColor);
        m_pos = CPoint{x, y};
    }
    void FillRect(const CRect&, const CBrush&) override {}
    void Rectangle(const CRect&) override {}
    void Ellipse(const CRect&) override {}
    void Arc(const CRect&, CPoint, CPoint) override {}
    ColorRef SetTextColor(ColorRef c) override { return c; }
    ColorRef SetBkColor(ColorRef c) override { return c; }
    BkMode SetBkMode(BkMode m) override { return m; }
    CSize GetTextExtent(const std::string&) override { return {}; }
    void DrawText(int, int, const std::string&, const CRect*) override {}
    bool DrawBitmap(int, int, int) override { return false; }

private:
    CPen m_pen;
    CPoint m_pos;
};

class XYDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_frame = new wxFrame(nullptr, wxID_ANY, "display", wxPoint(50, 50), wxSize(400, 320));
        // A frame stretches its only child: the display sits on a panel, as on the form.
        m_panel = new wxPanel(m_frame);
        m_display = new CXYDisplay(m_panel, 1044, wxPoint(20, 20), DISPLAY_SIZE);
        m_display->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++m_nPaints;
            e.Skip();
        });
        m_panel->Bind(SFP_EVT_DISPLAY_CLICKED, [this](wxCommandEvent& e) {
            EXPECT_EQ(e.GetId(), 1044);
            EXPECT_EQ(e.GetEventObject(), m_display);
            ++m_nClicks;
        });
        m_panel->Bind(SFP_EVT_DISPLAY_DCLICKED, [this](wxCommandEvent&) { ++m_nDClicks; });
        m_frame->Show();
        m_frame->Raise();
        ASSERT_TRUE(PumpEventsUntil([this] { return m_nPaints > 0; })) << "never painted";
    }
    void TearDown() override
    {
        m_frame->Destroy();
        PumpEvents();
    }

    void PanelReading(const std::vector<std::int16_t>& v)
    {
        const int n = static_cast<int>(v.size());
        m_display->SetGrid(GREY, n / 5, 0, 0.0, 16384.0, 1, -32768.0);
        m_display->SetAxisRange(0.0, n, -32768.0, 65536.0);
        for (int slot = 1; slot <= 4; ++slot)
            m_display->ShowTrace(slot, false);
        m_display->ShowTrace(1, true);
        m_display->SetTraceInt16(1, n, v.data());
    }

    wxImage Snapshot()
    {
        wxBitmap bitmap(m_display->GetClientSize(), 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            m_display->Draw(dc);
        }
        return bitmap.ConvertToImage();
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    CXYDisplay* m_display = nullptr;
    int m_nPaints = 0;
    int m_nClicks = 0;
    int m_nDClicks = 0;
};

TEST_F(XYDisplayTest, PaintsTheTraceOverTheGridInTheBevelledScreen)
{
    std::vector<std::int16_t> v(20000);
    for (int k = 0; k < 20000; ++k)
        v[k] = static_cast<std::int16_t>(25000 * std::sin(k * 0.002));
    PanelReading(v);
    ASSERT_EQ(m_display->GetClientSize(), DISPLAY_SIZE);
    const wxImage im = Snapshot();

    // Every trace segment starts on a yellow pixel: the canvas painted what the core drew.
    CSegmentStarts starts;
    CXYDisplayRenderer::Draw(starts, m_display->GetModel(), CRect{0, 0, 299, 227});
    int traceStarts = 0;
    for (const auto& [pt, colour] : starts.starts) {
        if (colour != 0x0200FFFF) continue;
        ++traceStarts;
        EXPECT_TRUE(Is(im, pt.x, pt.y, MakeRgb(255, 255, 0))) << pt.x << "," << pt.y;
    }
    EXPECT_GT(traceStarts, 500);

    // The screen around it: black plot, light grey axes, grey grid, black bevel outline,
    // and the system's shadow and highlight colours on the bevel.
    EXPECT_TRUE(Is(im, 30, 100, 0));                       // plot background
    EXPECT_TRUE(Is(im, 6, 100, MakeRgb(192, 192, 192)));   // vertical axis
    EXPECT_TRUE(Is(im, 150, 221, MakeRgb(192, 192, 192))); // horizontal axis
    EXPECT_TRUE(Is(im, 63, 100, GREY));                    // grid line at 4000
    EXPECT_TRUE(Is(im, 292, 100, GREY));                   // and at 20000, right - 1
    EXPECT_TRUE(Is(im, 100, 114, GREY));                   // grid line at 0
    EXPECT_TRUE(Is(im, 4, 100, 0) && Is(im, 0, 100, 0));   // bevel outlines
    EXPECT_TRUE(Is(im, 1, 100, GetStdColor(STD_BTN_SHADOW)));
    EXPECT_TRUE(Is(im, 297, 100, GetStdColor(STD_BTN_HIGHLIGHT)));
}

TEST_F(XYDisplayTest, AcceptedDataOperationsRepaintAndRefusedOnesDoNot)
{
    // Update() paints at once what has been invalidated, and nothing otherwise.
    const std::vector<std::int16_t> v(1000, 100);
    m_display->Update();
    const int settled = m_nPaints;
    m_display->SetTraceInt16(11, 1000, v.data());
    m_display->SetXOffset(1, 5.0);
    m_display->ShowTrace(0, true);
    m_display->Update();
    EXPECT_EQ(m_nPaints, settled) << "refused operations cause no repaint";
    m_display->SetTraceInt16(1, 1000, v.data());
    m_display->Update();
    EXPECT_EQ(m_nPaints, settled + 1);
    m_display->SetGrid(GREY, 200.0, 0, 0.0, 16384.0, 1, -32768.0);
    m_display->Update();
    EXPECT_EQ(m_nPaints, settled + 2);

    // Out of memory: the operator is told, the slot is left without data, and no repaint
    // is asked for.
    m_display->SetAllocationGate([](std::size_t) { return false; });
    wxTEST_DIALOG(m_display->SetTraceInt16(2, 1000, v.data()), CExpectMessage("Out of Memory"));
    m_display->Update();
    EXPECT_EQ(m_nPaints, settled + 2);
    EXPECT_EQ(m_display->GetModel().Slot(1).nTraceCount, 0);
}

TEST_F(XYDisplayTest, ReleaseAfterADoubleClickRepaintsAtOnce)
{
    PumpEvents();
    wxMouseEvent dclick(wxEVT_LEFT_DCLICK);
    dclick.SetPosition(wxPoint(50, 50));
    dclick.SetEventObject(m_display);
    m_display->ProcessWindowEvent(dclick);
    EXPECT_TRUE(m_display->IsRepaintOnRelease());
    EXPECT_EQ(m_nDClicks, 1);
    const int before = m_nPaints;
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(50, 50));
    up.SetEventObject(m_display);
    m_display->ProcessWindowEvent(up);
    EXPECT_GT(m_nPaints, before) << "painted before returning to the event loop";
    EXPECT_FALSE(m_display->IsRepaintOnRelease());
    EXPECT_EQ(m_nClicks, 0); // the double-click was reported; its release adds no click
}

TEST_F(XYDisplayTest, ClicksAndDoubleClicksReachTheParent)
{
    wxUIActionSimulator sim;
    const wxPoint centre = m_display->ClientToScreen(wxPoint(150, 110));
    sim.MouseMove(centre);
    PumpEvents();
    sim.MouseClick();
    PumpEvents();
    EXPECT_EQ(m_nClicks, 1);
    EXPECT_EQ(m_nDClicks, 0);
    EXPECT_FALSE(m_display->HasCapture());

    // A double-click: the first press and release click, the second press is the
    // double-click notification, and the second release reports nothing more.
    const int paints = m_nPaints;
    sim.MouseDblClick();
    PumpEvents();
    EXPECT_EQ(m_nDClicks, 1);
    EXPECT_EQ(m_nClicks, 2);
    EXPECT_GT(m_nPaints, paints);
    EXPECT_FALSE(m_display->IsRepaintOnRelease());

    // Pressed on the display but released elsewhere: no click.
    sim.MouseDown();
    PumpEvents();
    sim.MouseMove(m_display->ClientToScreen(wxPoint(350, 110)));
    PumpEvents();
    sim.MouseUp();
    PumpEvents();
    EXPECT_EQ(m_nClicks, 2);
}

TEST_F(XYDisplayTest, SpaceClicksTheFocusedDisplayOnceOnRelease)
{
    wxUIActionSimulator sim;
    sim.MouseMove(m_display->ClientToScreen(wxPoint(150, 110)));
    PumpEvents();
    sim.MouseClick();
    PumpEvents();
    ASSERT_EQ(wxWindow::FindFocus(), m_display) << "a click gives the display the focus";
    ASSERT_EQ(m_nClicks, 1);
    sim.KeyDown(WXK_SPACE);
    PumpEvents();
    EXPECT_EQ(m_nClicks, 1) << "pressed, not yet clicked";
    sim.KeyUp(WXK_SPACE);
    PumpEvents();
    EXPECT_EQ(m_nClicks, 2);
    EXPECT_EQ(m_nDClicks, 0);
}

} // namespace
