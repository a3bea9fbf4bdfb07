#include "measure/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const CMeasureInfo kMeasureInfo[MEAS_COUNT] = {
    {MEAS_VMAX, "vmax", "V", QUANTITY_VOLTAGE},
    {MEAS_VMIN, "vmin", "V", QUANTITY_VOLTAGE},
    {MEAS_VPP, "vpp", "V", QUANTITY_VOLTAGE},
    {MEAS_MEAN, "mean", "V", QUANTITY_VOLTAGE},
    {MEAS_RMS, "rms", "V", QUANTITY_VOLTAGE},
    {MEAS_AC_RMS, "ac_rms", "V", QUANTITY_VOLTAGE},
    {MEAS_HIGH, "high", "V", QUANTITY_VOLTAGE},
    {MEAS_LOW, "low", "V", QUANTITY_VOLTAGE},
    {MEAS_AMPLITUDE, "amplitude", "V", QUANTITY_VOLTAGE},
    {MEAS_FREQUENCY, "frequency", "Hz", QUANTITY_FREQUENCY},
    {MEAS_PERIOD, "period", "s", QUANTITY_TIME},
    {MEAS_POS_WIDTH, "pos_width", "s", QUANTITY_TIME},
    {MEAS_NEG_WIDTH, "neg_width", "s", QUANTITY_TIME},
    {MEAS_DUTY, "duty", "%", QUANTITY_PERCENT},
    {MEAS_RISE, "rise", "s", QUANTITY_TIME},
    {MEAS_FALL, "fall", "s", QUANTITY_TIME},
    {MEAS_OVERSHOOT, "overshoot", "%", QUANTITY_PERCENT},
    {MEAS_PRESHOOT, "preshoot", "%", QUANTITY_PERCENT},
    {MEAS_EDGES, "edges", "", QUANTITY_COUNT},
    {MEAS_CYCLE_MEAN, "cycle_mean", "V", QUANTITY_VOLTAGE},
    {MEAS_CYCLE_RMS, "cycle_rms", "V", QUANTITY_VOLTAGE},
    {MEAS_DELAY, "delay", "s", QUANTITY_TIME},
    {MEAS_PHASE, "phase", "deg", QUANTITY_DEGREES},
};

namespace measure_reason {
const char* const kChannelOff = "channel off";
const char* const kNoSamples = "no samples in the gate";
const char* const kClipped = "clipped: the signal exceeds the range";
const char* const kLevelsExtremes = "no flat top or base: levels are the extremes";
const char* const kNoAmplitude = "no amplitude: the signal is flat";
const char* const kFewRising = "fewer than two rising edges";
const char* const kFewFalling = "fewer than two falling edges";
const char* const kNoPeriod = "no whole period in the gate";
const char* const kNoRisingEdge = "no rising edge";
const char* const kNoFallingEdge = "no falling edge";
const char* const kPeriodUnknown = "sample period unknown";
const char* const kNeedsBothChannels = "needs channels 1 and 2";
const char* const kChannel1NoPeriod = "channel 1 has no period";
} // namespace measure_reason

std::optional<MeasureId> MeasureIdFromName(const char* name)
{
    if (name == nullptr) return std::nullopt;
    for (const CMeasureInfo& info : kMeasureInfo) {
        if (std::strcmp(info.name, name) == 0) return info.id;
    }
    return std::nullopt;
}

CMeasureGate CMeasureGate::FromTimes(double start, double stop, double firstSampleTime,
                                     double samplePeriod, std::size_t count)
{
    CMeasureGate gate{0, 0};
    if (!(samplePeriod > 0.0) || count == 0 || !std::isfinite(start) || !std::isfinite(stop))
        return gate;
    if (stop < start) std::swap(start, stop);
    // Sample i lies at firstSampleTime + i * samplePeriod; the gate holds the first sample
    // at or after start and the last at or before stop.
    const double a = std::ceil((start - firstSampleTime) / samplePeriod - 1e-9);
    const double b = std::floor((stop - firstSampleTime) / samplePeriod + 1e-9);
    const double last = static_cast<double>(count - 1);
    if (b < 0.0 || a > last || a > b) return gate;
    gate.first = static_cast<std::size_t>(std::max(a, 0.0));
    gate.end = static_cast<std::size_t>(std::min(b, last)) + 1;
    return gate;
}

const CMeasurement& CMeasurements::Get(int ch, MeasureId id) const
{
    if (id == MEAS_DELAY) return delay;
    if (id == MEAS_PHASE) return phase;
    const int c = ch == 1 ? 1 : 0;
    const int i = id >= 0 && id < kChannelMeasureCount ? id : 0;
    return channel[c].values[i];
}

void Measure(const CMeasureInput& input, const CMeasureGate& /*gate*/, CMeasurements& out)
{
    // Skeleton: every measurement says why it has no number.
    for (int ch = 0; ch < 2; ++ch) {
        CChannelMeasurements& m = out.channel[ch];
        m.on = input.channel[ch].codes != nullptr;
        m.crossings.clear();
        for (CMeasurement& v : m.values)
            v = CMeasurement{std::nullopt, m.on ? measure_reason::kNoSamples
                                                : measure_reason::kChannelOff, 0.0};
    }
    out.delay = CMeasurement{std::nullopt, measure_reason::kNeedsBothChannels, 0.0};
    out.phase = out.delay;
}

std::optional<double> NearestCrossing(const CChannelMeasurements& ch, double time)
{
    if (ch.crossings.empty()) return std::nullopt;
    // The crossings are in time order: the nearest is next to the first at or after time.
    const auto after = std::lower_bound(
        ch.crossings.begin(), ch.crossings.end(), time,
        [](const CCrossing& c, double t) { return c.time < t; });
    if (after == ch.crossings.begin()) return after->time;
    if (after == ch.crossings.end()) return std::prev(after)->time;
    const double later = after->time;
    const double earlier = std::prev(after)->time;
    return later - time < time - earlier ? later : earlier;
}
