// Cursor state, hit-testing, moves and readout.
//
// A cursor is a line in data units; the scaling of the drawing at hand turns it into a
// pixel column or row for the hit test and turns a pixel back into data units for a drag
// or an arrow key. The readout interpolates each channel linearly between the two samples
// either side of a time cursor, so a cursor between samples reads what the trace's line
// shows there.
#include "display/xy_cursors.h"

#include "display/xy_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

bool HasXArray(const CXYTraceSlot& s)
{
    return (s.nXState == XY_X_INT16 && s.pXInt16) || (s.nXState == XY_X_DOUBLE && s.pXDouble);
}

// The slot is drawn against its sample index, as the panel's channels are (the drawing
// picks the first usable x source in this order).
bool DrawnAgainstIndex(const CXYDisplayModel& m, const CXYTraceSlot& s)
{
    const std::int32_t n = s.nTraceCount;
    if (HasXArray(s) && n <= s.nXCount) return false;
    if (s.nXState == XY_X_OFFSET && s.pXDouble) return false;
    const CXYTraceSlot& shared = m.Slot(0);
    return !(HasXArray(shared) && n <= shared.nXCount);
}

double SampleOf(const CXYTraceSlot& s, std::int32_t k)
{
    return s.pTraceInt16 ? static_cast<double>(s.pTraceInt16[k]) : s.pTraceDouble[k];
}

} // namespace

bool CXYCursors::IsOn(int id) const
{
    if (id == XY_CURSOR_T1 || id == XY_CURSOR_T2) return m_bTime;
    if (id == XY_CURSOR_V1 || id == XY_CURSOR_V2) return m_bVolt;
    return false;
}

void CXYCursors::ShowTime(bool on, const CXYScaling& sc)
{
    if (on == m_bTime) return;
    m_bTime = on;
    if (on) {
        const double lo = sc.XMin(), span = sc.XMax() - sc.XMin();
        m_dPos[XY_CURSOR_T1] = lo + span / 3;
        m_dPos[XY_CURSOR_T2] = lo + 2 * span / 3;
        m_nSelected = XY_CURSOR_T1;
    } else if (m_nSelected == XY_CURSOR_T1 || m_nSelected == XY_CURSOR_T2) {
        m_nSelected = m_bVolt ? XY_CURSOR_V1 : XY_CURSOR_NONE;
    }
}

void CXYCursors::ShowVolt(bool on, const CXYScaling& sc)
{
    if (on == m_bVolt) return;
    m_bVolt = on;
    if (on) {
        const double lo = sc.YMin(), span = sc.YMax() - sc.YMin();
        m_dPos[XY_CURSOR_V1] = lo + 3 * span / 4;
        m_dPos[XY_CURSOR_V2] = lo + span / 4;
        m_nSelected = XY_CURSOR_V1;
    } else if (m_nSelected == XY_CURSOR_V1 || m_nSelected == XY_CURSOR_V2) {
        m_nSelected = m_bTime ? XY_CURSOR_T1 : XY_CURSOR_NONE;
    }
}

void CXYCursors::HideAll()
{
    m_bTime = m_bVolt = false;
    m_nSelected = XY_CURSOR_NONE;
}

bool CXYCursors::Select(int id)
{
    if (!IsOn(id)) return false;
    m_nSelected = id;
    return true;
}

int CXYCursors::HitTest(const CXYScaling& sc, int px, int py) const
{
    if (!sc.PlotNonEmpty() || !sc.XHasScale() || !sc.YHasScale()) return XY_CURSOR_NONE;
    // Only where the lines are drawn: over the plot, and a little beyond its edges.
    if (px < sc.Left() - GRAB_PIXELS || px > sc.Right() + GRAB_PIXELS ||
        py < sc.Top() - GRAB_PIXELS || py > sc.Bottom() + GRAB_PIXELS)
        return XY_CURSOR_NONE;
    int best = XY_CURSOR_NONE;
    long long bestDistance = GRAB_PIXELS + 1;
    for (int id = XY_CURSOR_T1; id <= XY_CURSOR_V2; ++id) {
        if (!IsOn(id)) continue;
        const bool time = id <= XY_CURSOR_T2;
        const int line = time ? sc.MapX(m_dPos[id]) : sc.MapY(m_dPos[id]);
        // A line outside the plot is not drawn, so it cannot be grabbed.
        if (time ? (line < sc.Left() || line > sc.Right())
                 : (line < sc.Top() || line > sc.Bottom()))
            continue;
        const long long distance = std::llabs(static_cast<long long>(time ? px : py) - line);
        if (distance < bestDistance) {
            best = id;
            bestDistance = distance;
        }
    }
    return best;
}

void CXYCursors::DragTo(int id, const CXYScaling& sc, int px, int py, double recordMin,
                        double recordMax, const std::vector<double>* crossings)
{
    if (!IsOn(id) || !sc.XHasScale() || !sc.YHasScale()) return;
    if (id == XY_CURSOR_V1 || id == XY_CURSOR_V2) {
        py = std::clamp(py, sc.Top(), sc.Bottom());
        m_dPos[id] = sc.UnmapY(py);
        return;
    }
    px = std::clamp(px, sc.Left(), sc.Right());
    double x = sc.UnmapX(px);
    if (crossings != nullptr) {
        double bestDistance = SNAP_PIXELS + 0.5;
        for (const double c : *crossings) {
            const double distance = std::fabs(sc.MapXExact(c) - px);
            if (distance < bestDistance) {
                bestDistance = distance;
                x = c;
            }
        }
    }
    m_dPos[id] = std::clamp(x, std::min(recordMin, recordMax), std::max(recordMin, recordMax));
}

bool CXYCursors::Step(const CXYScaling& sc, bool horizontalKey, int dir, bool fine,
                      double recordMin, double recordMax)
{
    const int id = m_nSelected;
    if (!IsOn(id) || !sc.XHasScale() || !sc.YHasScale()) return false;
    const bool time = id <= XY_CURSOR_T2;
    if (time != horizontalKey) return false;
    double& pos = m_dPos[id];
    const double before = pos;
    if (time) {
        const double step = fine ? 1.0 : 1.0 / std::fabs(sc.XScale());
        pos = std::clamp(pos + dir * step, std::min(recordMin, recordMax),
                         std::max(recordMin, recordMax));
    } else {
        // Up is +1; rows grow downwards, values upwards.
        const double step = fine ? 1.0 : 1.0 / std::fabs(sc.YScale());
        pos = std::clamp(pos + dir * step, std::min(sc.YMin(), sc.YMax()),
                         std::max(sc.YMin(), sc.YMax()));
    }
    return pos != before;
}

void CXYCursors::TimeSamples(std::int32_t n, std::int32_t& first, std::int32_t& end) const
{
    first = end = 0;
    if (!m_bTime) return;
    const double a = m_dPos[XY_CURSOR_T1], b = m_dPos[XY_CURSOR_T2];
    SamplesBetween(std::min(a, b), std::max(a, b), n, first, end);
}

void CXYCursors::SetUnits(double secondsPerX, double voltsPerY)
{
    m_dSecondsPerX = (std::isfinite(secondsPerX) && secondsPerX > 0) ? secondsPerX : 0.0;
    m_dVoltsPerY = (std::isfinite(voltsPerY) && voltsPerY > 0) ? voltsPerY : 0.0;
}

bool InterpolatedValue(const CXYDisplayModel& model, int slotIndex, double x, double& value)
{
    if (slotIndex < 0 || slotIndex >= XY_SLOT_COUNT) return false;
    const CXYTraceSlot& s = model.Slot(slotIndex);
    const bool int16 = s.nTraceState == XY_TRACE_INT16 && s.pTraceInt16;
    const bool dbl = s.nTraceState == XY_TRACE_DOUBLE && s.pTraceDouble;
    const std::int32_t n = s.nTraceCount;
    if ((!int16 && !dbl) || n <= 0 || !DrawnAgainstIndex(model, s)) return false;
    if (!(x >= 0.0 && x <= static_cast<double>(n - 1))) return false;
    const double k0 = std::floor(x);
    const auto k = static_cast<std::int32_t>(k0);
    const double a = SampleOf(s, k);
    if (k + 1 >= n) {
        value = a;
        return true;
    }
    const double f = x - k0;
    value = a + (SampleOf(s, k + 1) - a) * f;
    return true;
}

CXYCursorReadout CXYCursors::Readout(const CXYDisplayModel& model) const
{
    CXYCursorReadout r;
    r.bTime = m_bTime;
    r.bVolt = m_bVolt;
    const double xUnit = m_dSecondsPerX > 0 ? m_dSecondsPerX : 1.0;
    const double yUnit = m_dVoltsPerY > 0 ? m_dVoltsPerY : 1.0;
    r.bTimeInSamples = m_dSecondsPerX <= 0;
    r.bVoltsInCodes = m_dVoltsPerY <= 0;
    if (m_bTime) {
        const double x1 = m_dPos[XY_CURSOR_T1], x2 = m_dPos[XY_CURSOR_T2];
        r.t1 = x1 * xUnit;
        r.t2 = x2 * xUnit;
        r.dt = (x2 - x1) * xUnit;
        r.bInvDt = !r.bTimeInSamples && r.dt != 0.0;
        if (r.bInvDt) r.invDt = 1.0 / r.dt;
        for (int c = 0; c < 2; ++c) {
            double a = 0.0, b = 0.0;
            CXYChannelReadout& ch = r.channel[c];
            ch.bValid = InterpolatedValue(model, c, x1, a) && InterpolatedValue(model, c, x2, b);
            if (!ch.bValid) continue;
            ch.dAtT1 = a * yUnit;
            ch.dAtT2 = b * yUnit;
            ch.dDiff = (b - a) * yUnit;
        }
    }
    if (m_bVolt) {
        const double y1 = m_dPos[XY_CURSOR_V1], y2 = m_dPos[XY_CURSOR_V2];
        r.v1 = y1 * yUnit;
        r.v2 = y2 * yUnit;
        r.dv = (y2 - y1) * yUnit;
    }
    return r;
}

std::string EngineeringText(double value, const char* unit)
{
    // Prefixes from pico (index 0) to giga, a step of 10^3 each.
    static constexpr const char* kPrefixes[] = {"p", "n", "\xC2\xB5", "m", "", "k", "M", "G"};
    constexpr int kUnitIndex = 4;
    std::string text;
    const char* prefix = "";
    if (!std::isfinite(value)) {
        text = "---";
    } else {
        // The decimal exponent after rounding to 4 significant digits, so that 999.96e-3
        // reads 1.000 and not 1000 m.
        char sci[32];
        const auto s = std::to_chars(sci, sci + sizeof sci, std::fabs(value),
                                     std::chars_format::scientific, 3);
        int exponent = 0;
        if (value != 0.0) {
            const char* e = std::find(sci, s.ptr, 'e');
            if (e != s.ptr) std::from_chars(e + (e[1] == '+' ? 2 : 1), s.ptr, exponent);
        }
        int index = (exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3)) + kUnitIndex;
        index = std::clamp(index, 0, static_cast<int>(std::size(kPrefixes)) - 1);
        const int engineering = (index - kUnitIndex) * 3;
        const int decimals = std::clamp(3 - (exponent - engineering), 0, 3);
        char buf[64];
        const auto f = std::to_chars(buf, buf + sizeof buf, value / std::pow(10.0, engineering),
                                     std::chars_format::fixed, decimals);
        text.assign(buf, f.ec == std::errc() ? f.ptr : buf);
        // A negative value that rounds to zero reads as zero.
        if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
        prefix = kPrefixes[index];
    }
    const std::string suffix = std::string(prefix) + unit;
    if (!suffix.empty()) text += ' ' + suffix;
    return text;
}

std::vector<std::string> ReadoutLines(const CXYCursorReadout& r)
{
    // Without a known period the times are sample positions; without a volt scale the
    // levels are codes: numbers without a unit.
    const char* tu = r.bTimeInSamples ? "" : "s";
    const char* vu = r.bVoltsInCodes ? "" : "V";
    std::vector<std::string> lines;
    if (r.bTime) {
        lines.push_back("t1 " + EngineeringText(r.t1, tu) + "  t2 " + EngineeringText(r.t2, tu));
        std::string d = "\xCE\x94t " + EngineeringText(r.dt, tu);
        if (r.bInvDt) d += "  1/\xCE\x94t " + EngineeringText(r.invDt, "Hz");
        lines.push_back(d);
    }
    if (r.bVolt) {
        lines.push_back("V1 " + EngineeringText(r.v1, vu) + "  V2 " + EngineeringText(r.v2, vu) +
                        "  \xCE\x94V " + EngineeringText(r.dv, vu));
    }
    if (r.bTime) {
        for (int c = 0; c < 2; ++c) {
            const CXYChannelReadout& ch = r.channel[c];
            if (!ch.bValid) continue;
            lines.push_back(std::string(1, static_cast<char>('1' + c)) + ": " +
                            EngineeringText(ch.dAtT1, vu) + "  " + EngineeringText(ch.dAtT2, vu) +
                            "  \xCE\x94 " + EngineeringText(ch.dDiff, vu));
        }
    }
    return lines;
}
