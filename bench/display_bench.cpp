// Cost of drawing a full reading on the panel's display: two channels of 20000 samples
// on a plot of 288 pixel columns. The thinned drawing goes onto a counting canvas (the
// drawing code alone) and onto a real wxMemoryDC through the wxDC canvas; the naive
// alternative strokes one polyline through every sample on the same memory DC.
//
// Besides the usual table it prints, each on a line of its own:
//   segments_per_column=<line segments of one thinned 20000-sample trace per column>
//   naive_over_thinned=<naive time / thinned time, both on the wxMemoryDC>
// Run it under a display (xvfb-run), as wx needs one.
#include "dc_canvas.h"
#include "display/xy_display_model.h"
#include "display/xy_display_render.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/init.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int SAMPLES = 20000;
// The panel's display: 299 x 227 pixels, a plot of 288 columns (6 .. 293).
const CRect CLIENT{0, 0, 299, 227};
constexpr int LEFT = 6, TOP = 6, RIGHT = 293, BOTTOM = 221;
constexpr int COLUMNS = RIGHT - LEFT + 1;

// Counts what the drawing code asks of a surface, and draws nothing.
class CCountingCanvas final : public CCanvas {
public:
    explicit CCountingCanvas(ColorRef watched = kTrace1Color) : m_crWatched(watched) {}
    long nLines = 0;
    long nMoves = 0;
    long nWatchedLines = 0; ///< lines drawn with a pen of the watched colour
    CPen SelectPen(const CPen& pen) override
    {
        m_bWatched = pen.crColor == m_crWatched;
        return std::exchange(m_pen, pen);
    }
    CBrush SelectBrush(const CBrush& brush) override { return brush; }
    CFont SelectFont(const CFont& font) override { return font; }
    void MoveTo(int, int) override { ++nMoves; }
    void LineTo(int, int) override
    {
        ++nLines;
        nWatchedLines += m_bWatched ? 1 : 0;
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
    ColorRef m_crWatched;
    bool m_bWatched = false;
    CPen m_pen;
};

// A reading as the panel hands it over: a noisy sine on channel 1, a noisy square on 2.
struct CReading {
    std::vector<std::int16_t> ch1, ch2;
    CReading() : ch1(SAMPLES), ch2(SAMPLES)
    {
        std::mt19937 rng(2718);
        std::normal_distribution<double> noise(0.0, 300.0);
        for (int k = 0; k < SAMPLES; ++k) {
            ch1[k] = static_cast<std::int16_t>(20000 * std::sin(k * 2 * std::numbers::pi / 1000) +
                                               noise(rng));
            const double square = (k / 400) % 2 ? 8000 : -8000;
            ch2[k] = static_cast<std::int16_t>(square + noise(rng));
        }
    }
};

const CReading& Reading()
{
    static const CReading reading;
    return reading;
}

// The display as the panel leaves it after a reading; with traces or without.
void PanelDisplay(CXYDisplayModel& m, bool withTraces)
{
    m.SetGrid(0x00808080, SAMPLES / 5, 0, 0.0, 16384.0, 1, -32768.0);
    m.SetAxisRange(0.0, SAMPLES, -32768.0, 65536.0);
    if (!withTraces) return;
    m.ShowTrace(1, true);
    m.SetTraceInt16(1, SAMPLES, Reading().ch1.data());
    m.ShowTrace(2, true);
    m.SetTraceInt16(2, SAMPLES, Reading().ch2.data());
}

struct CMemorySurface {
    wxBitmap bitmap{CLIENT.Width(), CLIENT.Height(), 24};
    wxMemoryDC dc{bitmap};
};

void BM_ThinnedOnCountingCanvas(benchmark::State& state)
{
    CXYDisplayModel m;
    PanelDisplay(m, true);
    long lines = 0;
    for (auto _ : state) {
        CCountingCanvas canvas;
        CXYDisplayRenderer::Draw(canvas, m, CLIENT);
        lines = canvas.nLines;
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ThinnedOnCountingCanvas)->Unit(benchmark::kMicrosecond);

void BM_ThinnedOnMemoryDC(benchmark::State& state)
{
    CXYDisplayModel m;
    PanelDisplay(m, true);
    CMemorySurface surface;
    for (auto _ : state) {
        CDcCanvas canvas(surface.dc);
        CXYDisplayRenderer::Draw(canvas, m, CLIENT);
    }
    // Make sure the drawing has reached the pixels before the clock stops.
    benchmark::DoNotOptimize(surface.bitmap.ConvertToImage().GetData()[0]);
}
BENCHMARK(BM_ThinnedOnMemoryDC)->Unit(benchmark::kMicrosecond);

void BM_NaivePolylineOnMemoryDC(benchmark::State& state)
{
    // The same screen, but each trace as one polyline through all of its samples.
    CXYDisplayModel m;
    PanelDisplay(m, false);
    const CXYScaling sc(m, LEFT, TOP, RIGHT, BOTTOM);
    CMemorySurface surface;
    std::vector<wxPoint> points(SAMPLES);
    const ColorRef colours[2] = {kTrace1Color, kTrace2Color};
    const std::vector<std::int16_t>* channels[2] = {&Reading().ch1, &Reading().ch2};
    for (auto _ : state) {
        {
            CDcCanvas canvas(surface.dc);
            CXYDisplayRenderer::Draw(canvas, m, CLIENT);
        }
        if (wxGraphicsContext* gc = surface.dc.GetGraphicsContext())
            gc->SetAntialiasMode(wxANTIALIAS_NONE);
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < SAMPLES; ++k) {
                int px = sc.MapX(k), py = sc.MapY((*channels[c])[k]);
                sc.Clamp(px, py);
                points[k] = wxPoint(px, py);
            }
            wxPen pen(CDcCanvas::ToWx(colours[c]), 1);
            pen.SetCap(wxCAP_BUTT);
            surface.dc.SetPen(pen);
            surface.dc.DrawLines(SAMPLES, points.data());
        }
    }
    benchmark::DoNotOptimize(surface.bitmap.ConvertToImage().GetData()[0]);
}
BENCHMARK(BM_NaivePolylineOnMemoryDC)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration, so the ratio can be printed from this run.
class CRecordingReporter : public benchmark::ConsoleReporter {
public:
    // Plain text, so that the figures printed after the table stand on lines of their own.
    CRecordingReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> realTime; // per iteration, in the run's time unit

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                realTime[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "cannot initialise wxWidgets (run under xvfb-run)\n");
        return 2;
    }

    CRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Segments of one thinned trace: slot 1's 20000 samples alone.
    CXYDisplayModel one;
    PanelDisplay(one, false);
    one.ShowTrace(1, true);
    one.SetTraceInt16(1, SAMPLES, Reading().ch1.data());
    CCountingCanvas counting;
    CXYDisplayRenderer::Draw(counting, one, CLIENT);
    std::printf("segments_per_column=%.3f\n",
                static_cast<double>(counting.nWatchedLines) / COLUMNS);

    const auto thinned = reporter.realTime.find("BM_ThinnedOnMemoryDC");
    const auto naive = reporter.realTime.find("BM_NaivePolylineOnMemoryDC");
    if (thinned != reporter.realTime.end() && naive != reporter.realTime.end() &&
        thinned->second > 0)
        std::printf("naive_over_thinned=%.2f\n", naive->second / thinned->second);

    wxEntryCleanup();
    benchmark::Shutdown();
    return 0;
}
