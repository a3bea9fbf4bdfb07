#include "measure_view/measure_sheet.h"

#include "export/reading_csv.h"
#include "measure/measure_csv.h"
#include "measure/measure_text.h"
#include "panel/reading_record.h"

#include <algorithm>
#include <cmath>

namespace {

// What every value says before the first reading, and with the cursor gate while the
// cursors are off.
const char* const kNoReading = "no reading yet";
const char* const kCursorsOff = "the time cursors are off";

const char* const kChannelNames[2] = {"1", "2"};
const char* const kPairName = "1-2";

// The samples whose indices lie in [a, b] (either order) of a record of count samples.
CMeasureGate SpanGate(double a, double b, std::size_t count)
{
    CMeasureGate gate{0, 0};
    if (!std::isfinite(a) || !std::isfinite(b) || count == 0) return gate;
    if (b < a) std::swap(a, b);
    const double first = std::ceil(a - 1e-9);
    const double last = std::min(std::floor(b + 1e-9), static_cast<double>(count - 1));
    if (last < 0.0 || first > last) return gate;
    gate.first = static_cast<std::size_t>(std::max(first, 0.0));
    gate.end = static_cast<std::size_t>(last) + 1;
    return gate;
}

// A value with its digits, and the remark that comes with it (levels that are the
// extremes); or the reason there is none.
std::string Cell(MeasureId id, const CMeasurement& m)
{
    std::string text = FormatMeasurement(id, m);
    if (m.value && m.reason != nullptr) text += std::string(" (") + m.reason + ")";
    return text;
}

std::string Engineering(MeasureId id, const std::optional<double>& v, double resolution)
{
    return v ? FormatMeasureValue(kMeasureInfo[id].quantity, *v, resolution) : std::string();
}

// Every (channel, measurement) of the statistics and the CSV, in their order: channel 1's
// measurements, channel 2's, then the pair's.
template <typename Visit> void ForEachRow(Visit&& visit)
{
    for (int ch = 0; ch < 2; ++ch) {
        for (int id = 0; id < kChannelMeasureCount; ++id)
            visit(ch, static_cast<MeasureId>(id), kChannelNames[ch]);
    }
    for (int id = kChannelMeasureCount; id < MEAS_COUNT; ++id)
        visit(0, static_cast<MeasureId>(id), kPairName);
}

} // namespace

std::string GridAsTabText(const CTextGrid& grid)
{
    std::string out;
    const auto line = [&out](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) out += '\t';
            for (const char ch : cells[c])
                out += (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
        }
        out += '\n';
    };
    line(grid.headers);
    for (const std::vector<std::string>& row : grid.rows)
        line(row);
    return out;
}

CTextGrid CursorReadoutGrid(const CXYCursorReadout& r)
{
    // Without a known period the times are sample positions; without a volt scale the
    // levels are codes: numbers without a unit, as the display prints them.
    const char* tu = r.bTimeInSamples ? "" : "s";
    const char* vu = r.bVoltsInCodes ? "" : "V";
    const std::string timeOff = "the time cursors are off";
    const std::string voltOff = "the voltage cursors are off";
    const auto time = [&](double v, const char* unit) {
        return r.bTime ? EngineeringText(v, unit) : timeOff;
    };
    const auto volt = [&](double v) { return r.bVolt ? EngineeringText(v, vu) : voltOff; };
    CTextGrid grid;
    grid.headers = {"Readout", "Value"};
    grid.rows = {
        {"t1", time(r.t1, tu)},
        {"t2", time(r.t2, tu)},
        {"\xCE\x94t", time(r.dt, tu)},
        {"1/\xCE\x94t", !r.bTime   ? timeOff
                        : r.bInvDt ? EngineeringText(r.invDt, "Hz")
                                   : ""},
        {"V1", volt(r.v1)},
        {"V2", volt(r.v2)},
        {"\xCE\x94V", volt(r.dv)},
    };
    for (int c = 0; c < 2; ++c) {
        const CXYChannelReadout& ch = r.channel[c];
        const std::string name = std::string("Ch. ") + kChannelNames[c];
        const auto at = [&](double v) {
            return !r.bTime ? timeOff : ch.bValid ? EngineeringText(v, vu) : "no samples there";
        };
        grid.rows.push_back({name + " at t1", at(ch.dAtT1)});
        grid.rows.push_back({name + " at t2", at(ch.dAtT2)});
        grid.rows.push_back({name + " difference", at(ch.dDiff)});
    }
    return grid;
}

void CMeasureSheet::Measure(const CReadingRecord& reading, const CGateSpans& spans,
                            bool addToStatistics)
{
    m_pGateReason = nullptr;
    m_bMeasured = reading.HasReading();
    if (!m_bMeasured) return;
    const CReadingView view = reading.View({});
    CMeasureInput input;
    m_dFull = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
        input.channel[ch].codes = view.channel[ch].codes;
        input.channel[ch].range = view.channel[ch].range;
        if (view.channel[ch].codes != nullptr) m_dFull = std::max(m_dFull, view.channel[ch].range);
    }
    input.count = view.count > 0 ? static_cast<std::size_t>(view.count) : 0;
    input.samplePeriod = view.period;
    m_dPeriod = view.period;

    CMeasureGate gate; // the whole record
    if (m_gate == GATE_SHOWN) {
        gate = SpanGate(spans.dShownFirst, spans.dShownLast, input.count);
    } else if (m_gate == GATE_CURSORS) {
        if (spans.cursor1 && spans.cursor2)
            gate = SpanGate(*spans.cursor1, *spans.cursor2, input.count);
        else
            m_pGateReason = kCursorsOff;
    }
    ::Measure(input, gate, m_results);
    if (m_pGateReason != nullptr) {
        // Nothing was measured: no value may stand, not even one of the whole record.
        for (CChannelMeasurements& ch : m_results.channel) {
            ch.crossings.clear();
            for (CMeasurement& m : ch.values)
                m = CMeasurement{std::nullopt, m_pGateReason, 0.0};
        }
        m_results.delay = CMeasurement{std::nullopt, m_pGateReason, 0.0};
        m_results.phase = m_results.delay;
    }
    if (addToStatistics) m_statistics.Add(m_results);
}

CTextGrid CMeasureSheet::Values() const
{
    CTextGrid grid;
    grid.headers = {"Measurement", "Ch. 1", "Ch. 2", "Ch. 1-2"};
    for (int i = 0; i < MEAS_COUNT; ++i) {
        const auto id = static_cast<MeasureId>(i);
        std::vector<std::string> row{kMeasureInfo[id].name, "", "", ""};
        if (!m_bMeasured) {
            if (id < kChannelMeasureCount)
                row[1] = row[2] = kNoReading;
            else
                row[3] = kNoReading;
        } else if (id < kChannelMeasureCount) {
            row[1] = Cell(id, m_results.channel[0].values[id]);
            row[2] = Cell(id, m_results.channel[1].values[id]);
        } else {
            row[3] = Cell(id, m_results.Get(0, id));
        }
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

CTextGrid CMeasureSheet::Statistics() const
{
    CTextGrid grid;
    grid.headers = {"Measurement", "Channel", "Current", "Min", "Max", "Mean", "\xCF\x83", "n"};
    ForEachRow([&](int ch, MeasureId id, const char* channel) {
        const CMeasureStatistic& s = m_statistics.Get(ch, id);
        const double res = s.Resolution();
        grid.rows.push_back({kMeasureInfo[id].name, channel,
                             m_statistics.Readings() == 0 ? kNoReading : Cell(id, s.Current()),
                             Engineering(id, s.Min(), res), Engineering(id, s.Max(), res),
                             Engineering(id, s.Mean(), res), Engineering(id, s.StdDev(), res),
                             std::to_string(s.Count())});
    });
    return grid;
}

std::string CMeasureSheet::Csv() const
{
    std::string out;
    AppendMeasureCsv(out, m_statistics);
    return out;
}

CLevelsOverlay CMeasureSheet::LevelsOverlay() const
{
    CLevelsOverlay overlay;
    if (!m_bMeasured || !(m_dFull > 0.0)) return overlay;
    // The display draws both channels on one scale, on which 32767 stands for the larger
    // of their ranges.
    const double perVolt = 32767.0 / m_dFull;
    for (int ch = 0; ch < 2; ++ch) {
        const CChannelMeasurements& m = m_results.channel[ch];
        if (!m.on || !m.values[MEAS_HIGH].value || !m.values[MEAS_LOW].value) continue;
        CLevelsOverlayTrace trace;
        trace.nSlot = ch + 1;
        trace.dHigh = m.high * perVolt;
        trace.dLow = m.low * perVolt;
        trace.dMid = m.mid * perVolt;
        if (m_dPeriod > 0.0) {
            for (const CCrossing& c : m.crossings)
                trace.crossings.push_back(c.time / m_dPeriod);
        }
        overlay.traces.push_back(std::move(trace));
    }
    return overlay;
}
