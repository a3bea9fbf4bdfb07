// Zoom, pan and cursors of the display: the view's limits, what a press grabs, what the
// cursors read, and that the default picture does not change while neither is in use.
#include "display/xy_cursors.h"
#include "display/xy_display_render.h"
#include "display/xy_view.h"

#include "support/panel_plot.h"
#include "support/recording_canvas.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

const CRect CLIENT{0, 0, 299, 227};
constexpr ColorRef YELLOW = 0x0200FFFF;

void PanelReading(CXYDisplayModel& m, const std::vector<std::int16_t>& v)
{
    const auto n = static_cast<std::int32_t>(v.size());
    m.SetGrid(0x00808080, n / 5, 0, 0.0, 16384.0, 1, -32768.0);
    m.SetAxisRange(0.0, n, -32768.0, 65536.0);
    m.ShowTrace(1, true);
    m.SetTraceInt16(1, n, v.data());
}

std::vector<std::int16_t> Noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<std::int16_t> v(static_cast<std::size_t>(n));
    for (auto& s : v)
        s = static_cast<std::int16_t>(d(rng));
    return v;
}

bool SameOps(const std::vector<CCanvasOp>& a, const std::vector<CCanvasOp>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || !(a[i].pt == b[i].pt) || !(a[i].rect == b[i].rect) ||
            !(a[i].pen == b[i].pen) || !(a[i].brush == b[i].brush))
            return false;
    }
    return true;
}

TEST(XYView, ZoomStaysWithinTheRecordAndTenSamplesAndFitsBackExactly)
{
    struct Case {
        const char* what;
        double about, factor;
        int times;
        double wantMin, wantMax;
        bool zoomed;
    };
    const Case cases[] = {
        {"one notch about a point keeps it in place", 250.0, 1.5, 1, 250.0 - 250.0 / 1.5,
         250.0 + 750.0 / 1.5, true},
        {"never narrower than 10 samples", 500.0, 1.5, 40, 495.0, 505.0, true},
        {"at the record's start the view stops at 0", 0.0, 1.5, 40, 0.0, 10.0, true},
        {"at its end it stops at the count", 1000.0, 1.5, 40, 990.0, 1000.0, true},
        {"zoomed out past the record is the default", 500.0, 1 / 1.5, 3, 0.0, 1000.0, false},
    };
    for (const Case& c : cases) {
        CXYView v;
        v.SetRecord(0.0, 1000.0);
        for (int i = 0; i < c.times; ++i)
            v.ZoomAbout(c.about, c.factor);
        EXPECT_NEAR(v.XMin(), c.wantMin, 1e-9) << c.what;
        EXPECT_NEAR(v.XMax(), c.wantMax, 1e-9) << c.what;
        EXPECT_EQ(v.IsZoomed(), c.zoomed) << c.what;
    }

    // Zoom in and all the way out again: exactly the record, not a rounding beside it.
    CXYView v;
    v.SetRecord(0.0, 20000.0);
    for (int i = 0; i < 7; ++i)
        v.ZoomCentre(1.5);
    for (int i = 0; i < 7; ++i)
        v.ZoomCentre(1 / 1.5);
    EXPECT_FALSE(v.IsZoomed());
    EXPECT_EQ(v.XMin(), 0.0);
    EXPECT_EQ(v.XMax(), 20000.0);
    // A record shorter than the narrowest view cannot be zoomed at all.
    v.SetRecord(0.0, 7.0);
    EXPECT_FALSE(v.ZoomCentre(1.5));
}

TEST(XYView, PanStopsAtTheEndsAndANewReadingKeepsTheZoom)
{
    CXYView v;
    v.SetRecord(0.0, 1000.0);
    v.ZoomAbout(0.0, 10.0); // 0 .. 100
    EXPECT_FALSE(v.Pan(-5.0)) << "already at the start";
    EXPECT_TRUE(v.Pan(2000.0));
    EXPECT_DOUBLE_EQ(v.XMin(), 900.0);
    EXPECT_DOUBLE_EQ(v.XMax(), 1000.0);
    std::int32_t first = 0, end = 0;
    v.VisibleSamples(1000, first, end);
    EXPECT_EQ(first, 900);
    EXPECT_EQ(end, 1000) << "sample 1000 does not exist";

    // The same count again: the view stays. A shorter record: the view moves inside it.
    EXPECT_FALSE(v.SetRecord(0.0, 1000.0));
    EXPECT_DOUBLE_EQ(v.XMin(), 900.0);
    v.SetRecord(0.0, 500.0);
    EXPECT_TRUE(v.IsZoomed());
    EXPECT_DOUBLE_EQ(v.XMin(), 400.0);
    EXPECT_DOUBLE_EQ(v.XMax(), 500.0);
    // One no wider than the view: the default picture.
    v.SetRecord(0.0, 80.0);
    EXPECT_FALSE(v.IsZoomed());
}

TEST(XYDisplayOverlay, DefaultViewAndCursorsOffDrawExactlyThePlainPicture)
{
    for (const int n : {7, 1000, 20000}) {
        CXYDisplayModel m;
        PanelReading(m, Noise(n, static_cast<unsigned>(n)));
        CXYView view;
        view.SetRecord(m.GetXMin(), m.GetXMax());
        view.ZoomCentre(1.5);
        view.Reset(); // zoomed and fitted again
        CXYCursors cursors;
        const CXYScaling sc = CXYDisplayRenderer::Scaling(m, CLIENT, &view);
        cursors.ShowTime(true, sc);
        cursors.ShowVolt(true, sc);
        cursors.HideAll(); // Escape
        CRecordingCanvas plain, overlaid;
        CXYDisplayRenderer::Draw(plain, m, CLIENT);
        CXYDisplayRenderer::Draw(overlaid, m, CLIENT, CXYOverlay{&view, &cursors});
        EXPECT_TRUE(SameOps(plain.Ops(), overlaid.Ops())) << n << " samples";
    }
}

TEST(XYDisplayOverlay, ZoomedPastAPixelPerSampleDrawsEverySampleWithAMark)
{
    CXYDisplayModel m;
    const std::vector<std::int16_t> v = Noise(20000, 3);
    PanelReading(m, v);
    CXYView view;
    view.SetRecord(0.0, 20000.0);
    view.ZoomAbout(1000.0, 2000.0); // the narrowest view: 10 samples, 28.7 px each
    ASSERT_DOUBLE_EQ(view.XMax() - view.XMin(), 10.0);
    CRecordingCanvas canvas;
    CXYDisplayRenderer::Draw(canvas, m, CLIENT, CXYOverlay{&view, nullptr});

    std::int32_t first = 0, end = 0;
    view.VisibleSamples(20000, first, end);
    const CXYScaling sc = CXYDisplayRenderer::Scaling(m, CLIENT, &view);
    std::vector<CRect> marks;
    for (const CCanvasOp& op : canvas.Ops())
        if (op.kind == CCanvasOp::Kind::FillRect && op.brush.crColor == YELLOW)
            marks.push_back(op.rect);
    ASSERT_EQ(marks.size(), static_cast<std::size_t>(end - first));
    for (std::int32_t k = first; k < end; ++k) {
        const int px = sc.MapX(k), py = std::clamp(sc.MapY(v[k]), TOP, BOTTOM);
        const CRect& r = marks[static_cast<std::size_t>(k - first)];
        EXPECT_TRUE(r.left <= px && px < r.right && r.top <= py && py < r.bottom) << k;
    }
    // The line runs through the samples in view, one vertex each (plus those just
    // outside, which end on the border).
    const std::vector<CPathStep> path = canvas.Path(YELLOW);
    EXPECT_GE(path.size(), static_cast<std::size_t>(end - first));
    EXPECT_LE(path.size(), static_cast<std::size_t>(end - first + 2));

    // The strip shows the part in view: near the left end of the record.
    bool strip = false;
    for (const CCanvasOp& op : canvas.Ops())
        if (op.kind == CCanvasOp::Kind::FillRect && op.brush.crColor == MakeRgb(200, 200, 200)) {
            strip = true;
            EXPECT_EQ(op.rect.top, TOP);
            EXPECT_LT(op.rect.left, LEFT + 288 * 1000 / 20000 + 2);
        }
    EXPECT_TRUE(strip);
}

TEST(XYCursors, APressGrabsTheNearestLineWithinThreePixels)
{
    CXYDisplayModel m;
    PanelReading(m, Noise(1000, 5));
    const CXYScaling sc = CXYDisplayRenderer::Scaling(m, CLIENT, nullptr);
    CXYCursors c;
    c.ShowTime(true, sc);
    c.ShowVolt(true, sc);
    c.SetPosition(XY_CURSOR_T1, 200.0);
    c.SetPosition(XY_CURSOR_T2, 210.0);
    c.SetPosition(XY_CURSOR_V1, 0.0);
    const int t1 = sc.MapX(200.0), t2 = sc.MapX(210.0), v1 = sc.MapY(0.0),
              v2 = sc.MapY(c.Position(3));
    struct Case {
        int x, y, want;
    };
    const Case cases[] = {
        {t1, 50, XY_CURSOR_T1},
        {t1 - 3, 50, XY_CURSOR_T1},
        {t1 - 4, 50, XY_CURSOR_NONE},
        {t2 - 1, 50, XY_CURSOR_T2},
        {150, v1 + 3, XY_CURSOR_V1},
        {150, v2 - 2, XY_CURSOR_V2},
        {150, v1 + 4, XY_CURSOR_NONE},
        {t1 + 1, v1 + 2, XY_CURSOR_T1},    // the closer line wins
        {t1, BOTTOM + 10, XY_CURSOR_NONE}, // below the plot, on the bevel
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.HitTest(sc, k.x, k.y), k.want) << k.x << "," << k.y;
    c.HideAll();
    EXPECT_EQ(c.HitTest(sc, t1, 50), XY_CURSOR_NONE) << "cursors off grab nothing";
}

TEST(XYCursors, DragsKeysAndSnapStayOnTheRecord)
{
    CXYDisplayModel m;
    PanelReading(m, Noise(1000, 6));
    CXYView view;
    view.SetRecord(0.0, 1000.0);
    view.ZoomAbout(500.0, 10.0); // 450 .. 550: 2.87 px per sample
    const CXYScaling sc = CXYDisplayRenderer::Scaling(m, CLIENT, &view);
    CXYCursors c;
    c.ShowTime(true, sc);
    c.DragTo(XY_CURSOR_T1, sc, -50, 0, 0.0, 1000.0); // dragged off the left: the view's edge
    EXPECT_DOUBLE_EQ(c.Position(XY_CURSOR_T1), 450.0);

    // Ctrl: the nearest crossing within 5 px, else where the pointer is.
    const std::vector<double> crossings = {470.2, 471.9, 520.0};
    c.DragTo(XY_CURSOR_T1, sc, sc.MapX(471.0), 0, 0.0, 1000.0, &crossings);
    EXPECT_DOUBLE_EQ(c.Position(XY_CURSOR_T1), 470.2);
    const int farPx = sc.MapX(500.0);
    c.DragTo(XY_CURSOR_T1, sc, farPx, 0, 0.0, 1000.0, &crossings);
    EXPECT_DOUBLE_EQ(c.Position(XY_CURSOR_T1), sc.UnmapX(farPx)) << "no crossing within 5 px";

    // Arrows: a pixel; Shift: a sample; never past the record's ends.
    c.SetPosition(XY_CURSOR_T1, 1.5);
    ASSERT_TRUE(c.Select(XY_CURSOR_T1));
    EXPECT_TRUE(c.Step(sc, true, +1, false, 0.0, 1000.0));
    EXPECT_NEAR(c.Position(XY_CURSOR_T1), 1.5 + 100.0 / 286.0, 1e-12);
    c.Step(sc, true, -1, true, 0.0, 1000.0);
    c.Step(sc, true, -1, true, 0.0, 1000.0);
    EXPECT_DOUBLE_EQ(c.Position(XY_CURSOR_T1), 0.0);
    EXPECT_FALSE(c.Step(sc, false, +1, false, 0.0, 1000.0)) << "Up does not move a time cursor";
    EXPECT_FALSE(c.Select(XY_CURSOR_V1)) << "voltage cursors are off";
}

TEST(XYCursors, ReadoutInterpolatesTheChannelsInSecondsAndVolts)
{
    CXYDisplayModel m;
    const std::vector<std::int16_t> ch1 = {0, 1000, 3000, -3000};
    PanelReading(m, ch1);
    const std::int16_t ch2[] = {100, 100, 200, 200};
    m.ShowTrace(2, true);
    m.SetTraceInt16(2, 4, ch2);
    const CXYScaling sc = CXYDisplayRenderer::Scaling(m, CLIENT, nullptr);
    CXYCursors c;
    c.ShowTime(true, sc);
    c.ShowVolt(true, sc);
    c.SetUnits(2e-6, 8.0 / 32767.0);
    c.SetPosition(XY_CURSOR_T1, 0.25);
    c.SetPosition(XY_CURSOR_T2, 2.5);
    c.SetPosition(XY_CURSOR_V1, 32767.0);
    c.SetPosition(XY_CURSOR_V2, -16383.5);

    CXYCursorReadout r = c.Readout(m);
    EXPECT_DOUBLE_EQ(r.t1, 0.5e-6);
    EXPECT_DOUBLE_EQ(r.t2, 5e-6);
    EXPECT_DOUBLE_EQ(r.dt, 4.5e-6);
    ASSERT_TRUE(r.bInvDt);
    EXPECT_NEAR(r.invDt, 1 / 4.5e-6, 1e-6);
    EXPECT_DOUBLE_EQ(r.v1, 8.0);
    EXPECT_DOUBLE_EQ(r.v2, -4.0);
    EXPECT_DOUBLE_EQ(r.dv, -12.0);
    const double vpc = 8.0 / 32767.0;
    ASSERT_TRUE(r.channel[0].bValid);
    EXPECT_DOUBLE_EQ(r.channel[0].dAtT1, 250.0 * vpc);
    EXPECT_DOUBLE_EQ(r.channel[0].dAtT2, 0.0) << "half way from 3000 to -3000";
    EXPECT_DOUBLE_EQ(r.channel[0].dDiff, -250.0 * vpc);
    ASSERT_TRUE(r.channel[1].bValid);
    EXPECT_DOUBLE_EQ(r.channel[1].dDiff, 100.0 * vpc);

    // A cursor past the last sample: no channel value, rather than one made up.
    c.SetPosition(XY_CURSOR_T2, 3.5);
    r = c.Readout(m);
    EXPECT_FALSE(r.channel[0].bValid);
    // Equal cursors have no 1/dt; an unknown period reads in samples, without 1/dt.
    c.SetPosition(XY_CURSOR_T2, 0.25);
    EXPECT_FALSE(c.Readout(m).bInvDt);
    c.SetUnits(0.0, 0.0);
    c.SetPosition(XY_CURSOR_T2, 2.0);
    r = c.Readout(m);
    EXPECT_TRUE(r.bTimeInSamples);
    EXPECT_FALSE(r.bInvDt);
    EXPECT_DOUBLE_EQ(r.channel[0].dAtT2, 3000.0);
    const std::vector<std::string> lines = ReadoutLines(r);
    ASSERT_EQ(lines.size(), 5u) << "times, their difference, levels, two channels";
    EXPECT_EQ(lines[0], "t1 0.2 samples  t2 2.0 samples") << "no seconds made up";
    EXPECT_EQ(lines[1], "\xCE\x94t 1.8 samples");
    EXPECT_EQ(lines[3], "1: 250.0 codes  3000.0 codes  \xCE\x94 2750.0 codes");

    std::int32_t first = 0, end = 0;
    c.TimeSamples(4, first, end);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(end, 3);
}

TEST(XYCursors, ReadoutTextHasEngineeringPrefixesWhateverTheLocale)
{
    // A decimal comma locale, where it exists, must not change the texts.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case {
        double value;
        const char* unit;
        const char* want;
    };
    const Case cases[] = {
        {2.5e-3, "s", "2.500 ms"},      {-0.99996, "V", "-1.000 V"},
        {12346.0, "Hz", "12.35 kHz"},   {0.0, "V", "0.000 V"},
        {1e-6, "s", "1.000 \xC2\xB5s"}, {123.4, "", "123.4"},
        {-1e-20, "V", "0.000 pV"},      {NAN, "V", "--- V"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EngineeringText(c.value, c.unit), c.want) << c.value;
    std::setlocale(LC_NUMERIC, saved.c_str());
}

} // namespace
