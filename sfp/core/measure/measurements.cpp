#include "measure/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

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
const char* const kNoPulse = "no complete pulse";
const char* const kIrregular = "irregular edges: no steady period";
const char* const kNoRising1 = "no rising edge on channel 1";
const char* const kNoRising2 = "no rising edge on channel 2";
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

namespace {

using namespace measure_reason;

constexpr int kFullScaleCode = 32767;
// The state-level histogram has about this many bins between the extremes (one per code
// when the signal spans fewer codes).
constexpr int kHistogramBins = 100;
// A half of the histogram has a flat level when its mode stands clear of the samples some
// way towards the middle: the bins 15 % to 25 % of the span inside the mode hold, on
// average, at most 5 % of the mode's density. A square (even a noisy one, or one with slow
// edges) leaves those bins nearly empty; a sine keeps at least 15 % there, a triangle all.
constexpr double kBandNear = 0.15;
constexpr double kBandFar = 0.25;
constexpr double kFlatRatio = 0.05;
// The hysteresis band about the 50 % level, as a fraction of the amplitude either side.
constexpr double kHysteresis = 0.10;
// Fewer codes of amplitude than this and the crossings are quantisation, not edges.
constexpr double kMinAmplitudeCodes = 8.0;
// Intervals between same-direction crossings whose spread exceeds this fraction of their
// mean come from noise, not from a periodic signal.
constexpr double kIrregularSpread = 0.2;
// What one interpolated crossing is good for, in sample periods.
constexpr double kCrossingResolution = 0.1;

/// A 50 % crossing in fractional sample index (of the record), with its direction.
struct CEdge {
    double at;
    bool rising;
};

/// Buffers reused from one reading to the next on the calling thread.
struct CScratch {
    std::vector<std::uint32_t> count;
    std::vector<std::int64_t> sum;
    std::vector<CEdge> edges[2];
};

CScratch& Scratch()
{
    thread_local CScratch scratch;
    return scratch;
}

CMeasurement Value(double value, double resolution) { return {value, nullptr, resolution}; }
CMeasurement Missing(const char* reason) { return {std::nullopt, reason, 0.0}; }

struct CHalfLevel {
    double level; // codes
    bool flat;
};

// The level of the histogram's half [lo, hi): the mean code of the mode bin and its
// neighbours in the half. inward is +1 for the lower half (towards the middle), -1 for the
// upper.
CHalfLevel HalfLevel(const CScratch& s, int lo, int hi, int inward, int bins)
{
    int mode = lo;
    for (int b = lo; b < hi; ++b) {
        if (s.count[b] > s.count[mode]) mode = b;
    }
    std::uint64_t count = 0;
    std::int64_t sum = 0;
    int windowBins = 0;
    for (int b = std::max(lo, mode - 1); b <= std::min(hi - 1, mode + 1); ++b) {
        count += s.count[b];
        sum += s.sum[b];
        ++windowBins;
    }
    const double level = static_cast<double>(sum) / static_cast<double>(count);
    const double modeDensity = static_cast<double>(count) / windowBins;

    const int nearBins = std::max(1, static_cast<int>(std::lround(kBandNear * bins)));
    const int farBins = std::max(nearBins, static_cast<int>(std::lround(kBandFar * bins)));
    int a = mode + inward * nearBins;
    int b = mode + inward * farBins;
    if (a > b) std::swap(a, b);
    a = std::max(a, lo);
    b = std::min(b, hi - 1);
    if (a > b) return {level, false}; // the mode lies by the middle: no flat level
    std::uint64_t band = 0;
    for (int k = a; k <= b; ++k)
        band += s.count[k];
    const double bandDensity = static_cast<double>(band) / (b - a + 1);
    return {level, bandDensity <= kFlatRatio * modeDensity};
}

// 50 % crossings of x[first, end) with hysteresis: an edge counts once the signal has left
// the band [bandLo, bandHi] on the far side; its instant is the last crossing of mid before
// that, interpolated between the two samples either side.
void FindEdges(const std::int16_t* x, std::size_t first, std::size_t end, double mid, double bandLo,
               double bandHi, std::vector<CEdge>& edges)
{
    edges.clear();
    int state = 0; // -1 low, +1 high, 0 not known yet (started inside the band)
    double candidate = 0.0;
    for (std::size_t i = first; i < end; ++i) {
        const double v = x[i];
        if (state == 0) {
            state = v >= bandHi ? 1 : (v <= bandLo ? -1 : 0);
            continue;
        }
        const double prev = x[i - 1]; // i > first: the state is known from sample first on
        if (state < 0) {
            if (prev < mid && v >= mid)
                candidate = static_cast<double>(i - 1) + (mid - prev) / (v - prev);
            if (v >= bandHi) {
                edges.push_back({candidate, true});
                state = 1;
            }
        } else {
            if (prev > mid && v <= mid)
                candidate = static_cast<double>(i - 1) + (prev - mid) / (prev - v);
            if (v <= bandLo) {
                edges.push_back({candidate, false});
                state = -1;
            }
        }
    }
}

// The instant x crosses level in the edge's direction (rising or falling). Backward: the
// last crossing before sample from (x[from + 1] is past the level), searched down to stop.
// Forward: the first crossing after from (x[from - 1] is short of it), searched up to stop.
// nullopt when the signal does not cross within the bounds.
std::optional<double> LevelCrossing(const std::int16_t* x, std::size_t from, std::size_t stop,
                                    double level, bool rising, bool backward)
{
    // past(i): x[i] lies beyond level in the edge's direction.
    auto past = [&](std::size_t i) { return (static_cast<double>(x[i]) >= level) == rising; };
    std::size_t k = from;
    if (backward) {
        while (k > stop && past(k))
            --k;
        if (past(k)) return std::nullopt;
        ++k; // x[k - 1] short of the level, x[k] past it
    } else {
        while (k < stop && !past(k))
            ++k;
        if (!past(k)) return std::nullopt;
    }
    const double a = x[k - 1];
    const double b = x[k];
    return static_cast<double>(k - 1) + (level - a) / (b - a);
}

double CycleSums(const std::int16_t* x, std::size_t a, std::size_t b, double& sumSquares)
{
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    for (std::size_t i = a; i < b; ++i) {
        sum += x[i];
        squares += static_cast<std::int64_t>(x[i]) * x[i];
    }
    sumSquares = static_cast<double>(squares);
    return static_cast<double>(sum);
}

/// What one channel's measurement leaves for the pair's.
struct CChannelEdges {
    const std::vector<CEdge>* edges = nullptr;
    bool usable = false;          // on, measured, edges regular, not clipped
    std::optional<double> period; // samples
    const char* reason = nullptr; // why not usable
};

void MeasureChannel(const CMeasureInput& input, int ch, std::size_t first, std::size_t end,
                    CScratch& s, CChannelMeasurements& m, CChannelEdges& pair)
{
    m.crossings.clear();
    m.periodFirst = 1;
    m.periodLast = 0;
    m.levelsFallback = false;
    m.clipped = false;
    m.high = m.low = m.mid = m.level10 = m.level90 = 0.0;
    auto& v = m.values;
    std::vector<CEdge>& edges = s.edges[ch];
    edges.clear();
    pair = CChannelEdges{&edges, false, std::nullopt, nullptr};

    const CMeasureInput::Channel& in = input.channel[ch];
    m.on = in.codes != nullptr;
    if (!m.on || first >= end) {
        const char* reason = m.on ? kNoSamples : kChannelOff;
        for (CMeasurement& x : v)
            x = Missing(reason);
        pair.reason = reason;
        return;
    }
    const std::int16_t* x = in.codes;
    const std::size_t n = end - first;
    const double volts = in.range / kFullScaleCode; // volts per code
    const double step = std::fabs(volts);

    // Extremes, mean and RMS in one pass over the codes.
    int minCode = x[first];
    int maxCode = x[first];
    std::int64_t sum = 0;
    std::int64_t squares = 0;
    for (std::size_t i = first; i < end; ++i) {
        const int c = x[i];
        minCode = std::min(minCode, c);
        maxCode = std::max(maxCode, c);
        sum += c;
        squares += static_cast<std::int64_t>(c) * c;
    }
    const bool clipTop = maxCode >= kFullScaleCode;
    const bool clipBottom = minCode <= -kFullScaleCode;
    const bool clipped = clipTop || clipBottom;
    m.clipped = clipped;
    const double dn = static_cast<double>(n);
    const double meanCode = static_cast<double>(sum) / dn;
    const double meanSquare = static_cast<double>(squares) / dn;
    v[MEAS_VMAX] = clipTop ? Missing(kClipped) : Value(maxCode * volts, step);
    v[MEAS_VMIN] = clipBottom ? Missing(kClipped) : Value(minCode * volts, step);
    v[MEAS_VPP] = clipped ? Missing(kClipped) : Value((maxCode - minCode) * step, step);
    v[MEAS_MEAN] = clipped ? Missing(kClipped) : Value(meanCode * volts, step);
    v[MEAS_RMS] = clipped ? Missing(kClipped) : Value(std::sqrt(meanSquare) * step, step);
    v[MEAS_AC_RMS] =
        clipped ? Missing(kClipped)
                : Value(std::sqrt(std::max(0.0, meanSquare - meanCode * meanCode)) * step, step);

    // State levels from the histogram of the codes.
    double highCode = maxCode;
    double lowCode = minCode;
    bool highFlat = true;
    bool lowFlat = true;
    const int span = maxCode - minCode;
    if (span > 0) {
        const int width = (span + kHistogramBins) / kHistogramBins; // codes per bin
        const int bins = span / width + 1;
        s.count.assign(static_cast<std::size_t>(bins), 0);
        s.sum.assign(static_cast<std::size_t>(bins), 0);
        // A multiplication in place of a division per sample (a third of the whole cost);
        // a code that rounding puts past the last bin stays in it.
        const double perBin = 1.0 / width;
        for (std::size_t i = first; i < end; ++i) {
            const int b = std::min(bins - 1, static_cast<int>((x[i] - minCode) * perBin));
            ++s.count[b];
            s.sum[b] += x[i];
        }
        const int half = bins / 2;
        const CHalfLevel low = HalfLevel(s, 0, half, 1, bins);
        const CHalfLevel high = HalfLevel(s, half, bins, -1, bins);
        highFlat = high.flat;
        lowFlat = low.flat;
        if (highFlat) highCode = high.level;
        if (lowFlat) lowCode = low.level;
    }
    m.levelsFallback = !highFlat || !lowFlat;
    const double ampCode = highCode - lowCode;
    const double midCode = lowCode + 0.5 * ampCode;
    const double code10 = lowCode + 0.1 * ampCode;
    const double code90 = lowCode + 0.9 * ampCode;
    m.high = highCode * volts;
    m.low = lowCode * volts;
    m.mid = midCode * volts;
    m.level10 = code10 * volts;
    m.level90 = code90 * volts;
    if (volts < 0.0) { // a negative range would turn the levels over; keep high above low
        std::swap(m.high, m.low);
        std::swap(m.level10, m.level90);
    }
    auto level = [&](bool clip, bool flat, double value) {
        if (clip) return Missing(kClipped);
        CMeasurement r = Value(value, step);
        if (!flat) r.reason = kLevelsExtremes;
        return r;
    };
    v[MEAS_HIGH] = level(clipTop, highFlat, m.high);
    v[MEAS_LOW] = level(clipBottom, lowFlat, m.low);
    v[MEAS_AMPLITUDE] = level(clipped, highFlat && lowFlat, ampCode * step);

    // Timing at the 50 % level.
    const bool timeKnown = input.samplePeriod > 0.0;
    const double ts = timeKnown ? input.samplePeriod : 1.0;
    const double t0 = timeKnown ? input.firstSampleTime : 0.0;
    constexpr int kTimingFirst = MEAS_FREQUENCY;
    constexpr int kTimingEnd = MEAS_DELAY;
    if (ampCode < kMinAmplitudeCodes) {
        for (int id = kTimingFirst; id < kTimingEnd; ++id)
            v[id] = Missing(kNoAmplitude);
        v[MEAS_EDGES] = Value(0.0, 1.0);
        pair.reason = kNoAmplitude;
        return;
    }
    FindEdges(x, first, end, midCode, midCode - kHysteresis * ampCode,
              midCode + kHysteresis * ampCode, edges);
    m.crossings.reserve(edges.size());
    for (const CEdge& e : edges)
        m.crossings.push_back({t0 + e.at * ts, e.rising});
    v[MEAS_EDGES] = Value(static_cast<double>(edges.size()), 1.0);

    // Period from the first and last crossing of one direction: rising where there are two.
    std::size_t rising = 0;
    for (const CEdge& e : edges)
        rising += e.rising ? 1 : 0;
    const std::size_t falling = edges.size() - rising;
    const bool useRising = rising >= 2 || falling < 2;
    const std::size_t same = useRising ? rising : falling;
    std::optional<double> period; // samples
    const char* periodReason = useRising ? kFewRising : kFewFalling;
    if (same >= 2) {
        std::size_t a = 0;
        while (edges[a].rising != useRising)
            ++a;
        std::size_t b = edges.size() - 1;
        while (edges[b].rising != useRising)
            --b;
        period = (edges[b].at - edges[a].at) / static_cast<double>(same - 1);
        m.periodFirst = a;
        m.periodLast = b;
        // Noise crosses the band at random: the intervals then spread widely.
        if (same >= 3) {
            double prev = edges[a].at;
            double sq = 0.0;
            for (std::size_t k = a + 1; k <= b; ++k) {
                if (edges[k].rising != useRising) continue;
                const double d = edges[k].at - prev - *period;
                sq += d * d;
                prev = edges[k].at;
            }
            const double spread = std::sqrt(sq / static_cast<double>(same - 1));
            if (spread > kIrregularSpread * *period) {
                period.reset();
                periodReason = kIrregular;
                m.periodFirst = 1;
                m.periodLast = 0;
            }
        }
    }
    const bool irregular = periodReason == kIrregular;
    pair.usable = !clipped && !irregular;
    pair.reason = clipped ? kClipped : (irregular ? kIrregular : nullptr);
    pair.period = period;

    auto timeValue = [&](double samples, double resolutionSamples) {
        if (!timeKnown) return Missing(kPeriodUnknown);
        return Value(samples * ts, resolutionSamples * ts);
    };
    if (period) {
        const double res = kCrossingResolution / static_cast<double>(same - 1);
        v[MEAS_PERIOD] = timeValue(*period, res);
        v[MEAS_FREQUENCY] = timeKnown ? Value(1.0 / (*period * ts), res / (*period * *period * ts))
                                      : Missing(kPeriodUnknown);
    } else {
        v[MEAS_PERIOD] = v[MEAS_FREQUENCY] = Missing(periodReason);
    }

    // The measurements below depend on the levels, which clipping falsifies, and mean
    // nothing on noise.
    const char* blocked = clipped ? kClipped : (irregular ? kIrregular : nullptr);

    // Widths, from each crossing to the next (the hysteresis makes them alternate).
    double pos = 0.0;
    double neg = 0.0;
    std::size_t nPos = 0;
    std::size_t nNeg = 0;
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const double w = edges[k + 1].at - edges[k].at;
        if (edges[k].rising)
            pos += w, ++nPos;
        else
            neg += w, ++nNeg;
    }
    auto widthValue = [&](double total, std::size_t count) {
        if (blocked) return Missing(blocked);
        if (count == 0) return Missing(kNoPulse);
        return timeValue(total / static_cast<double>(count),
                         kCrossingResolution / std::sqrt(static_cast<double>(count)));
    };
    v[MEAS_POS_WIDTH] = widthValue(pos, nPos);
    v[MEAS_NEG_WIDTH] = widthValue(neg, nNeg);
    if (blocked) {
        v[MEAS_DUTY] = Missing(blocked);
    } else if (!period) {
        v[MEAS_DUTY] = Missing(periodReason);
    } else if (nPos == 0) {
        v[MEAS_DUTY] = Missing(kNoPulse);
    } else {
        const double width = pos / static_cast<double>(nPos);
        const double res = kCrossingResolution / std::sqrt(static_cast<double>(nPos));
        v[MEAS_DUTY] = Value(100.0 * width / *period, 100.0 * res / *period);
    }

    // Rise and fall (10 % to 90 %), overshoot and preshoot, edge by edge. Each edge's
    // searches stay between its neighbours' crossings.
    double riseSum = 0.0;
    double fallSum = 0.0;
    std::size_t nRise = 0;
    std::size_t nFall = 0;
    double overSum = 0.0;
    double preSum = 0.0;
    std::size_t nOver = 0;
    std::size_t nPre = 0;
    // Extremes of the segment before each edge (after the previous one); the segment after
    // the last edge at the end.
    auto segmentExtremes = [&](std::size_t a, std::size_t b, int& lo, int& hi) {
        lo = x[a];
        hi = x[a];
        for (std::size_t i = a; i < b; ++i) {
            lo = std::min<int>(lo, x[i]);
            hi = std::max<int>(hi, x[i]);
        }
    };
    int prevLo = 0;
    int prevHi = 0;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const CEdge& e = edges[k];
        const std::size_t before = static_cast<std::size_t>(e.at); // x[before] on the start side
        const std::size_t after = before + 1;                      // x[after] past mid
        const std::size_t lowBound = k > 0 ? static_cast<std::size_t>(edges[k - 1].at) + 1 : first;
        const std::size_t highBound =
            k + 1 < edges.size() ? static_cast<std::size_t>(edges[k + 1].at) : end - 1;
        const double startLevel = e.rising ? code10 : code90;
        const double endLevel = e.rising ? code90 : code10;
        const auto t1 = LevelCrossing(x, before, lowBound, startLevel, e.rising, true);
        const auto t2 = LevelCrossing(x, after, highBound, endLevel, e.rising, false);
        if (t1 && t2) {
            if (e.rising)
                riseSum += *t2 - *t1, ++nRise;
            else
                fallSum += *t2 - *t1, ++nFall;
        }
        // Overshoot: beyond the level the edge goes to, after it; preshoot: beyond the level
        // it leaves, before it.
        int lo = 0;
        int hi = 0;
        if (k == 0) segmentExtremes(first, after, prevLo, prevHi);
        segmentExtremes(after, std::min(highBound + 1, end), lo, hi);
        if (e.rising) {
            overSum += (hi - highCode) / ampCode;
            preSum += (lowCode - prevLo) / ampCode;
        } else {
            overSum += (lowCode - lo) / ampCode;
            preSum += (prevHi - highCode) / ampCode;
        }
        ++nOver;
        ++nPre;
        prevLo = lo;
        prevHi = hi;
    }
    auto meanTime = [&](double total, std::size_t count, const char* none) {
        if (blocked) return Missing(blocked);
        if (count == 0) return Missing(none);
        return timeValue(total / static_cast<double>(count),
                         kCrossingResolution / std::sqrt(static_cast<double>(count)));
    };
    v[MEAS_RISE] = meanTime(riseSum, nRise, kNoRisingEdge);
    v[MEAS_FALL] = meanTime(fallSum, nFall, kNoFallingEdge);
    auto percent = [&](double total, std::size_t count) {
        if (blocked) return Missing(blocked);
        if (count == 0) return Missing(kNoRisingEdge);
        return Value(100.0 * total / static_cast<double>(count), 100.0 / ampCode);
    };
    v[MEAS_OVERSHOOT] = percent(overSum, nOver);
    v[MEAS_PRESHOOT] = percent(preSum, nPre);

    // Mean and RMS over the whole periods between the first and last crossing used.
    if (blocked) {
        v[MEAS_CYCLE_MEAN] = v[MEAS_CYCLE_RMS] = Missing(blocked);
    } else if (!period) {
        v[MEAS_CYCLE_MEAN] = v[MEAS_CYCLE_RMS] = Missing(kNoPeriod);
    } else {
        const auto a = static_cast<std::size_t>(std::ceil(edges[m.periodFirst].at));
        const auto b = std::min(end, static_cast<std::size_t>(std::ceil(edges[m.periodLast].at)));
        double cycleSquares = 0.0;
        const double cycleSum = CycleSums(x, a, b, cycleSquares);
        const double count = static_cast<double>(b - a);
        if (b > a) {
            v[MEAS_CYCLE_MEAN] = Value(cycleSum / count * volts, step);
            v[MEAS_CYCLE_RMS] = Value(std::sqrt(cycleSquares / count) * step, step);
        } else {
            v[MEAS_CYCLE_MEAN] = v[MEAS_CYCLE_RMS] = Missing(kNoPeriod);
        }
    }
}

std::optional<double> FirstRising(const std::vector<CEdge>& edges)
{
    for (const CEdge& e : edges) {
        if (e.rising) return e.at;
    }
    return std::nullopt;
}

} // namespace

void Measure(const CMeasureInput& input, const CMeasureGate& gate, CMeasurements& out)
{
    CScratch& s = Scratch();
    const std::size_t end = std::min(gate.end, input.count);
    const std::size_t first = std::min(gate.first, end);
    CChannelEdges pair[2];
    for (int ch = 0; ch < 2; ++ch)
        MeasureChannel(input, ch, first, end, s, out.channel[ch], pair[ch]);

    // Delay and phase: channel 2's first rising crossing against channel 1's.
    out.delay = out.phase = Missing(nullptr);
    const char* reason = nullptr;
    std::optional<double> a;
    std::optional<double> b;
    if (!out.channel[0].on || !out.channel[1].on) {
        reason = kNeedsBothChannels;
    } else if (!pair[0].usable || !pair[1].usable) {
        reason = pair[0].usable ? pair[1].reason : pair[0].reason;
    } else if (!(a = FirstRising(*pair[0].edges))) {
        reason = kNoRising1;
    } else if (!(b = FirstRising(*pair[1].edges))) {
        reason = kNoRising2;
    }
    if (reason != nullptr) {
        out.delay = out.phase = Missing(reason);
        return;
    }
    const double delaySamples = *b - *a;
    const double res = kCrossingResolution * std::sqrt(2.0);
    if (input.samplePeriod > 0.0)
        out.delay = Value(delaySamples * input.samplePeriod, res * input.samplePeriod);
    else
        out.delay = Missing(kPeriodUnknown);
    if (!pair[0].period) {
        out.phase = Missing(kChannel1NoPeriod);
        return;
    }
    // Degrees in (-180, 180]: a channel 2 whose first rise comes three quarters of a period
    // after channel 1's leads it by a quarter.
    double phase = std::fmod(360.0 * delaySamples / *pair[0].period, 360.0);
    if (phase > 180.0) phase -= 360.0;
    if (phase <= -180.0) phase += 360.0;
    out.phase = Value(phase, 360.0 * res / *pair[0].period);
}

std::optional<double> NearestCrossing(const CChannelMeasurements& ch, double time)
{
    if (ch.crossings.empty()) return std::nullopt;
    // The crossings are in time order: the nearest is next to the first at or after time.
    const auto after = std::lower_bound(ch.crossings.begin(), ch.crossings.end(), time,
                                        [](const CCrossing& c, double t) { return c.time < t; });
    if (after == ch.crossings.begin()) return after->time;
    if (after == ch.crossings.end()) return std::prev(after)->time;
    const double later = after->time;
    const double earlier = std::prev(after)->time;
    return later - time < time - earlier ? later : earlier;
}
