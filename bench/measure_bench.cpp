// Cost of every measurement of both channels on a full reading: 2 x 20000 samples, the
// largest the panel takes, at 10 us. Channel 1 a 1 kHz sine of 5 V (levels fall back to
// the extremes; 400 edges), channel 2 a 2.5 kHz square of 2 V with noise and 5 us edges
// (1000 edges, the hysteresis at work); with their delay and phase. The goal is at most 1 ms
// (Release), so that Auto Update at 300 ms barely notices it.
#include "measure/measurements.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kSamples = 20000;
constexpr double kPeriod = 10e-6;
constexpr double kRange = 8.0;

std::int16_t Code(double volts)
{
    return static_cast<std::int16_t>(
        std::clamp(std::round(volts / kRange * 32767.0), -32767.0, 32767.0));
}

struct CReading {
    std::vector<std::int16_t> ch1;
    std::vector<std::int16_t> ch2;
    CReading() : ch1(kSamples), ch2(kSamples)
    {
        std::mt19937 gen(7);
        std::normal_distribution<double> noise(0.0, 0.02);
        for (std::size_t i = 0; i < kSamples; ++i) {
            const double t = static_cast<double>(i) * kPeriod;
            ch1[i] = Code(5.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
            double phase = 2500.0 * t;
            phase -= std::floor(phase);
            // 5 us linear transitions centred on the edges at 0 and half a period.
            const double q = phase >= 0.75 ? phase - 1.0 : phase;
            const double s = std::min(q, 0.5 - q);
            ch2[i] = Code(2.0 * std::clamp(2.0 * s / (5e-6 * 2500.0), -1.0, 1.0) + noise(gen));
        }
    }
};

void BM_MeasureBothChannels(benchmark::State& state)
{
    const CReading reading;
    CMeasureInput input;
    input.channel[0] = {reading.ch1.data(), kRange};
    input.channel[1] = {reading.ch2.data(), kRange};
    input.count = kSamples;
    input.samplePeriod = kPeriod;
    CMeasurements out;
    for (auto _ : state) {
        Measure(input, CMeasureGate{}, out);
        benchmark::DoNotOptimize(out.phase.value);
        benchmark::ClobberMemory();
    }
    state.counters["edges"] =
        static_cast<double>(out.channel[0].crossings.size() + out.channel[1].crossings.size());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(2 * kSamples));
}
BENCHMARK(BM_MeasureBothChannels)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
