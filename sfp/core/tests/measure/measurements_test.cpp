// Measurements on signals whose true values are known: squares of given duty and edge time
// (linear transitions centred on the nominal edges, as the simulated digitizer makes them),
// sines, triangles, noise, and the records that cannot be measured.
#include "measure/measure_statistics.h"
#include "measure/measure_text.h"
#include "measure/measurements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace {

enum class Shape { Sine, Square, Triangle, UniformNoise, Dc };

struct Signal {
    Shape shape = Shape::Sine;
    double frequency = 1000.0;
    double amplitude = 1.0;
    double offset = 0.0;
    double duty = 0.5;
    double edge = 0.0;  // seconds of each linear transition
    double noise = 0.0; // V rms, seeded
    double delay = 0.0; // seconds the signal starts later
};

double SquareUnit(double phase, double duty, double ramp)
{
    if (ramp <= 0.0) return phase < duty ? 1.0 : -1.0;
    const double q = phase >= 0.5 * (1.0 + duty) ? phase - 1.0 : phase;
    const double s = std::min(q, duty - q);
    return std::clamp(2.0 * s / ramp, -1.0, 1.0);
}

std::vector<std::int16_t> Codes(const Signal& sig, double range, double period, std::size_t n,
                                double t0 = 0.0, unsigned seed = 1)
{
    std::mt19937 gen(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = t0 + static_cast<double>(i) * period - sig.delay;
        double phase = sig.frequency * t;
        phase -= std::floor(phase);
        double unit = 0.0;
        switch (sig.shape) {
        case Shape::Sine:
            unit = std::sin(2.0 * std::numbers::pi * phase);
            break;
        case Shape::Square:
            unit = SquareUnit(phase, sig.duty, sig.edge * sig.frequency);
            break;
        case Shape::Triangle:
            unit = phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
            break;
        case Shape::UniformNoise:
            unit = uniform(gen);
            break;
        case Shape::Dc:
            unit = 0.0;
            break;
        }
        double v = sig.offset + sig.amplitude * unit;
        if (sig.noise > 0.0) v += sig.noise * gauss(gen);
        const double code = std::clamp(std::round(v / range * 32767.0), -32767.0, 32767.0);
        out[i] = static_cast<std::int16_t>(code);
    }
    return out;
}

CMeasurements MeasureOne(const std::vector<std::int16_t>& codes, double range, double period,
                         double t0 = 0.0, CMeasureGate gate = {})
{
    CMeasureInput in;
    in.channel[0] = {codes.data(), range};
    in.count = codes.size();
    in.samplePeriod = period;
    in.firstSampleTime = t0;
    CMeasurements out;
    Measure(in, gate, out);
    return out;
}

/// An expected value: the measurement, the true value, and how far off it may be.
struct Expect {
    MeasureId id;
    double value;
    double tolerance;
};

struct KnownSignal {
    const char* name;
    Signal signal;
    double range;
    double period;
    std::size_t count;
    double t0;
    bool fallback;
    std::vector<Expect> expect;
};

// Crossings placed by interpolation, not at whole samples: the sines start off the sample
// grid (t0), and 20 periods must give the frequency to 0.1 %.
const KnownSignal kKnownSignals[] = {
    {"sine 1 kHz, 5 V, 20 periods",
     {Shape::Sine, 1000, 5.0},
     8.0,
     10e-6,
     2000,
     3.7e-6,
     true,
     {{MEAS_FREQUENCY, 1000.0, 1.0},
      {MEAS_PERIOD, 1e-3, 1e-6},
      {MEAS_RMS, 5.0 / std::numbers::sqrt2, 0.005 * 5.0 / std::numbers::sqrt2},
      {MEAS_CYCLE_RMS, 5.0 / std::numbers::sqrt2, 0.005 * 5.0 / std::numbers::sqrt2},
      {MEAS_HIGH, 5.0, 0.01},
      {MEAS_LOW, -5.0, 0.01},
      {MEAS_DUTY, 50.0, 0.5},
      // The record starts inside the hysteresis band, on the way up: that rise is no edge.
      {MEAS_EDGES, 39.0, 0.0}}},
    // The 50 % level lies between the levels, not at zero: a mean not removed would see no
    // crossings of 0 V at all.
    {"sine on 4 V of offset",
     {Shape::Sine, 1000, 3.0, 4.0},
     8.0,
     10e-6,
     2000,
     1.3e-6,
     true,
     {{MEAS_FREQUENCY, 1000.0, 1.0},
      {MEAS_MEAN, 4.0, 0.01},
      {MEAS_CYCLE_MEAN, 4.0, 0.001},
      {MEAS_AC_RMS, 3.0 / std::numbers::sqrt2, 0.005 * 3.0 / std::numbers::sqrt2}}},
    {"triangle 2.5 kHz",
     {Shape::Triangle, 2500, 2.0},
     4.0,
     1e-6,
     8000,
     0.3e-6,
     true,
     {{MEAS_FREQUENCY, 2500.0, 2.5}, {MEAS_DUTY, 50.0, 0.5}, {MEAS_RISE, 160e-6, 1e-6}}},
    // A quarter duty: a threshold at the mean instead of between the levels would cut the
    // edges off centre.
    {"square 1 kHz, duty 0.25, 10 us edges, 1 us samples",
     {Shape::Square, 1000, 2.0, 0.0, 0.25, 10e-6},
     8.0,
     1e-6,
     20000,
     0.0,
     false,
     {{MEAS_FREQUENCY, 1000.0, 1.0},
      {MEAS_DUTY, 25.0, 0.5},
      {MEAS_POS_WIDTH, 250e-6, 1e-6},
      {MEAS_NEG_WIDTH, 750e-6, 1e-6},
      {MEAS_RISE, 8e-6, 1e-6},
      {MEAS_FALL, 8e-6, 1e-6},
      {MEAS_HIGH, 2.0, 0.0005},
      {MEAS_LOW, -2.0, 0.0005},
      {MEAS_AMPLITUDE, 4.0, 0.001},
      {MEAS_OVERSHOOT, 0.0, 0.1},
      {MEAS_PRESHOOT, 0.0, 0.1},
      {MEAS_CYCLE_MEAN, -1.0, 0.002}}},
    {"the same at the built-in 10 us",
     {Shape::Square, 1000, 2.0, 0.0, 0.25, 10e-6},
     8.0,
     10e-6,
     2000,
     0.0,
     false,
     {{MEAS_FREQUENCY, 1000.0, 1.0}, {MEAS_DUTY, 25.0, 0.5}, {MEAS_RISE, 8e-6, 10e-6}}},
    {"square 1 kHz, 50 us edges",
     {Shape::Square, 1000, 2.0, 0.0, 0.5, 50e-6},
     8.0,
     10e-6,
     2000,
     0.0,
     false,
     {{MEAS_DUTY, 50.0, 0.5}, {MEAS_RISE, 40e-6, 10e-6}, {MEAS_FALL, 40e-6, 10e-6}}},
    // Noise crosses the 50 % level many times on each flat part; the hysteresis keeps one
    // edge per transition, and the levels stay the flat parts'.
    {"noisy square 2.5 kHz",
     {Shape::Square, 2500, 2.0, 0.5, 0.3, 0.0, 0.1},
     8.0,
     1e-6,
     20000,
     0.0,
     false,
     {{MEAS_FREQUENCY, 2500.0, 2.5},
      {MEAS_DUTY, 30.0, 0.5},
      {MEAS_HIGH, 2.5, 0.02},
      {MEAS_LOW, -1.5, 0.02},
      {MEAS_EDGES, 100.0, 1.0}}},
};

TEST(Measurements, KnownSignalsMeasureToTheirTrueValues)
{
    for (const KnownSignal& k : kKnownSignals) {
        SCOPED_TRACE(k.name);
        const auto codes = Codes(k.signal, k.range, k.period, k.count, k.t0);
        const CMeasurements m = MeasureOne(codes, k.range, k.period, k.t0);
        const CChannelMeasurements& ch = m.channel[0];
        EXPECT_EQ(ch.levelsFallback, k.fallback);
        EXPECT_FALSE(ch.clipped);
        for (const Expect& e : k.expect) {
            SCOPED_TRACE(kMeasureInfo[e.id].name);
            const CMeasurement& v = ch.values[e.id];
            ASSERT_TRUE(v.value.has_value()) << (v.reason ? v.reason : "");
            EXPECT_NEAR(*v.value, e.value, e.tolerance);
        }
        // The crossings the overlay draws are the timing's, in time order and alternating.
        ASSERT_EQ(static_cast<double>(ch.crossings.size()), *ch.values[MEAS_EDGES].value);
        for (std::size_t i = 1; i < ch.crossings.size(); ++i) {
            EXPECT_LT(ch.crossings[i - 1].time, ch.crossings[i].time);
            EXPECT_NE(ch.crossings[i - 1].rising, ch.crossings[i].rising);
        }
        EXPECT_NEAR(ch.mid, 0.5 * (ch.high + ch.low), 1e-12);
    }
}

struct Unmeasurable {
    const char* name;
    std::vector<std::int16_t> codes;
    double range;
    bool fallback;
    std::vector<MeasureId> measured;                        // with a value
    std::vector<std::pair<MeasureId, const char*>> missing; // no value, this reason
};

TEST(Measurements, RecordsThatCannotBeMeasuredSayWhy)
{
    using namespace measure_reason;
    const Unmeasurable cases[] = {
        {"uniform noise",
         Codes({Shape::UniformNoise, 0, 1.0}, 2.0, 10e-6, 2000),
         2.0,
         true,
         {MEAS_VPP, MEAS_RMS, MEAS_EDGES},
         {{MEAS_FREQUENCY, kIrregular}, {MEAS_DUTY, kIrregular}, {MEAS_RISE, kIrregular}}},
        {"gaussian noise",
         Codes({Shape::Dc, 0, 0.0, 0.0, 0.5, 0.0, 0.3}, 2.0, 10e-6, 2000),
         2.0,
         true,
         {MEAS_AC_RMS},
         {{MEAS_PERIOD, kIrregular}, {MEAS_CYCLE_RMS, kIrregular}}},
        // The period of a clipped sine is still its period; its levels and RMS are not known.
        {"sine beyond the range",
         Codes({Shape::Sine, 1000, 5.0}, 4.0, 10e-6, 2000),
         4.0,
         false,
         {MEAS_FREQUENCY, MEAS_PERIOD, MEAS_EDGES},
         {{MEAS_VMAX, kClipped},
          {MEAS_RMS, kClipped},
          {MEAS_HIGH, kClipped},
          {MEAS_AMPLITUDE, kClipped},
          {MEAS_DUTY, kClipped}}},
        {"DC",
         Codes({Shape::Dc, 0, 0.0, 1.5}, 2.0, 10e-6, 1000),
         2.0,
         false,
         {MEAS_MEAN, MEAS_VPP, MEAS_HIGH, MEAS_EDGES},
         {{MEAS_FREQUENCY, kNoAmplitude}, {MEAS_RISE, kNoAmplitude}}},
        {"0.6 periods",
         Codes({Shape::Sine, 1000, 1.0}, 2.0, 10e-6, 60),
         2.0,
         true,
         {MEAS_VMAX, MEAS_EDGES},
         {{MEAS_FREQUENCY, kFewRising}, {MEAS_CYCLE_MEAN, kNoPeriod}, {MEAS_DUTY, kFewRising}}},
        {"one sample",
         {1234},
         2.0,
         false,
         {MEAS_VMAX, MEAS_MEAN, MEAS_RMS},
         {{MEAS_PERIOD, kNoAmplitude}}},
    };
    for (const Unmeasurable& c : cases) {
        SCOPED_TRACE(c.name);
        const CMeasurements m = MeasureOne(c.codes, c.range, 10e-6);
        const CChannelMeasurements& ch = m.channel[0];
        EXPECT_EQ(ch.levelsFallback, c.fallback);
        for (MeasureId id : c.measured)
            EXPECT_TRUE(ch.values[id].value.has_value()) << kMeasureInfo[id].name;
        for (const auto& [id, reason] : c.missing) {
            EXPECT_FALSE(ch.values[id].value.has_value()) << kMeasureInfo[id].name;
            EXPECT_STREQ(ch.values[id].reason, reason) << kMeasureInfo[id].name;
        }
        // Channel 2 is off: its values and the pair's have no number.
        EXPECT_STREQ(m.channel[1].values[MEAS_VMAX].reason, kChannelOff);
        EXPECT_STREQ(m.delay.reason, kNeedsBothChannels);
        // Fell back: high and low are the extremes and say so next to their value.
        if (c.fallback && ch.values[MEAS_HIGH].value) {
            EXPECT_STREQ(ch.values[MEAS_HIGH].reason, kLevelsExtremes);
        }
    }
    const std::vector<std::int16_t> some(10, 100);
    const CMeasurements none = MeasureOne(some, 2.0, 10e-6, 0.0, {4, 4});
    EXPECT_STREQ(none.channel[0].values[MEAS_VMAX].reason, kNoSamples);
    EXPECT_STREQ(none.channel[0].values[MEAS_EDGES].reason, kNoSamples);
    // One sample measures what one sample can.
    const CMeasurements one = MeasureOne({1234}, 2.0, 10e-6);
    EXPECT_DOUBLE_EQ(*one.channel[0].values[MEAS_VMAX].value, 1234 * 2.0 / 32767);
    EXPECT_DOUBLE_EQ(*one.channel[0].values[MEAS_VPP].value, 0.0);
}

TEST(Measurements, DelayAndPhaseBetweenTheChannels)
{
    struct Case {
        double delay;       // of channel 2's sine against channel 1's
        double expectDelay; // channel 2's first rise minus channel 1's
        double expectPhase;
    } cases[] = {
        // The record starts 55 us into channel 1's period: its first rise is at 1 ms.
        {100e-6, -900e-6, 36.0}, // channel 2's first rise at 100 us
        {-250e-6, -250e-6, -90.0},
        {0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        const auto a = Codes({Shape::Sine, 1000, 1.0}, 2.0, 10e-6, 3000, 55e-6);
        auto sig = Signal{Shape::Sine, 1000, 1.0};
        sig.delay = c.delay;
        const auto b = Codes(sig, 2.0, 10e-6, 3000, 55e-6);
        CMeasureInput in;
        in.channel[0] = {a.data(), 2.0};
        in.channel[1] = {b.data(), 2.0};
        in.count = a.size();
        in.samplePeriod = 10e-6;
        in.firstSampleTime = 55e-6;
        CMeasurements m;
        Measure(in, {}, m);
        ASSERT_TRUE(m.delay.value && m.phase.value) << c.delay;
        EXPECT_NEAR(*m.delay.value, c.expectDelay, 1e-6);
        EXPECT_NEAR(*m.phase.value, c.expectPhase, 0.5);
    }
}

TEST(Measurements, GateMeasuresOnlyItsSamples)
{
    // 10 periods of 1 kHz at 10 us: the samples from 2.05 ms to 5 ms hold the falls at 2.5,
    // 3.5 and 4.5 ms and the rises at 3 and 4 ms (the signal leaves the band after 5 ms).
    const auto codes = Codes({Shape::Square, 1000, 1.0, 0.0, 0.5, 20e-6}, 2.0, 10e-6, 1000);
    const CMeasureGate gate = CMeasureGate::FromTimes(5e-3, 2.05e-3, 0.0, 10e-6, codes.size());
    EXPECT_EQ(gate.first, 205u);
    EXPECT_EQ(gate.end, 501u);
    const CMeasurements m = MeasureOne(codes, 2.0, 10e-6, 0.0, gate);
    EXPECT_EQ(*m.channel[0].values[MEAS_EDGES].value, 5.0);
    EXPECT_GE(m.channel[0].crossings.front().time, 2.05e-3);

    struct {
        double start, stop, t0;
        std::size_t first, end;
    } const times[] = {
        {-1.0, 1.0, 0.0, 0, 1000},       // beyond both ends: the whole record
        {-0.5e-3, 0.0, -1e-3, 50, 101},  // pre-trigger samples from -1 ms
        {20e-3, 30e-3, 0.0, 0, 0},       // after the record: empty
        {1.001e-3, 1.009e-3, 0.0, 0, 0}, // between two samples: empty
    };
    for (const auto& t : times) {
        const CMeasureGate g = CMeasureGate::FromTimes(t.start, t.stop, t.t0, 10e-6, 1000);
        EXPECT_EQ(g.first, t.first) << t.start;
        EXPECT_EQ(g.end, t.end) << t.start;
    }
}

TEST(Measurements, NearestCrossingIsTheClosestOfEither)
{
    CChannelMeasurements ch;
    EXPECT_FALSE(NearestCrossing(ch, 0.0));
    ch.crossings = {{1.0, true}, {2.0, false}, {4.0, true}};
    const double cases[][2] = {{-5, 1}, {1.4, 1}, {1.6, 2}, {2.9, 2}, {3.1, 4}, {9, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(NearestCrossing(ch, c[0]), c[1]) << c[0];
}

TEST(MeasureStatistics, AcrossReadingsUntilReset)
{
    CMeasureStatistic s;
    for (double x : {1.0, 2.0, 3.0, 4.0})
        s.Add({x, nullptr, 0.1});
    s.Add({std::nullopt, measure_reason::kFewRising, 0.0}); // no number: not counted
    EXPECT_EQ(s.Count(), 4);
    EXPECT_FALSE(s.Current().value);
    EXPECT_STREQ(s.Current().reason, measure_reason::kFewRising);
    EXPECT_EQ(s.Min(), 1.0);
    EXPECT_EQ(s.Max(), 4.0);
    EXPECT_DOUBLE_EQ(*s.Mean(), 2.5);
    EXPECT_NEAR(*s.StdDev(), std::sqrt(5.0 / 3.0), 1e-12);
    // Large, close values (a period read a thousand times) keep their spread.
    CMeasureStatistic p;
    for (int i = 0; i < 1000; ++i)
        p.Add({1e6 + (i % 2 ? 1e-3 : -1e-3), nullptr, 0.0});
    EXPECT_NEAR(*p.StdDev(), 1e-3, 1e-6);
    s.Reset();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_FALSE(s.Mean());
    EXPECT_FALSE(s.Current().value);
}

TEST(MeasureText, OnlyTheDigitsTheDataSupports)
{
    struct {
        MeasureQuantity q;
        double value, resolution;
        const char* text;
    } const cases[] = {
        {QUANTITY_VOLTAGE, 3.2, 8.0 / 32767, "3.2000 V"},
        {QUANTITY_VOLTAGE, 0.0123, 0.25 / 32767, "12.300 mV"},
        {QUANTITY_VOLTAGE, -0.00002, 1e-6, "-20 uV"},
        {QUANTITY_FREQUENCY, 1000.0, 0.01, "1.00000 kHz"},
        {QUANTITY_TIME, 1e-3, 1e-7, "1.0000 ms"},
        {QUANTITY_TIME, 8.04e-6, 1e-6, "8 us"},
        {QUANTITY_PERCENT, 25.0, 0.05, "25.00 %"},
        {QUANTITY_DEGREES, -90.04, 0.5, "-90.0 deg"},
        {QUANTITY_COUNT, 40.0, 1.0, "40"},
        {QUANTITY_VOLTAGE, 1.5, 0.0, "1.5 V"}, // resolution unknown: six significant digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMeasureValue(c.q, c.value, c.resolution), c.text) << c.text;
    EXPECT_EQ(FormatMeasurement(MEAS_FREQUENCY, {std::nullopt, "fewer than two rising edges", 0}),
              "fewer than two rising edges");

    struct {
        double value, resolution;
        const char* text;
    } const plain[] = {
        {0.001, 1e-7, "0.0010000"}, {-2.00006, 8.0 / 32767, "-2.0001"}, {5e-6, 0.0, "0.000005"},
        {-0.00001, 0.001, "0.000"}, {1000.0, 0.002, "1000.000"},
    };
    for (const auto& c : plain)
        EXPECT_EQ(FormatMeasurePlain(c.value, c.resolution), c.text) << c.text;
}

} // namespace
