// The measurements under arbitrary sample codes, as an instrument could deliver them. The
// first byte picks channel 2 on or off, a known or unknown sample period and a range; the
// next four the gate (first and end sample, 16 bits each, 0xFFFF the record's end); the
// rest are the codes, little-endian, channel 1's and channel 2's halves alike.
//
// Properties: every measurement has a finite value or a reason; the crossings are in time
// order, alternate in direction and are as many as the edges; the texts of every value can
// be made.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz_check.h"
#include "measure/measure_text.h"
#include "measure/measurements.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 5) return 0;
    const std::uint8_t flags = data[0];
    const auto word = [&](std::size_t at) {
        return static_cast<unsigned>(data[at] | (data[at + 1] << 8));
    };
    CMeasureGate gate;
    gate.first = word(1);
    gate.end = word(3) == 0xFFFF ? std::numeric_limits<std::size_t>::max() : word(3);
    const std::size_t count = (size - 5) / 4;
    std::vector<std::int16_t> ch[2] = {std::vector<std::int16_t>(count),
                                       std::vector<std::int16_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            std::uint16_t u = 0;
            std::memcpy(&u, data + 5 + 2 * (c * count + i), sizeof u);
            ch[c][i] = static_cast<std::int16_t>(u);
        }
    }
    static const double kRanges[] = {0.25, 8.0, 256.0, 1.0};
    CMeasureInput input;
    input.channel[0] = {ch[0].data(), kRanges[flags & 3]};
    if (flags & 4) input.channel[1] = {ch[1].data(), kRanges[(flags >> 4) & 3]};
    input.count = count;
    input.samplePeriod = (flags & 8) ? 0.0 : 1e-6;
    input.firstSampleTime = -1e-5;

    CMeasurements out;
    Measure(input, gate, out);
    for (int c = 0; c < 2; ++c) {
        for (int id = 0; id < MEAS_COUNT; ++id) {
            const CMeasurement& m = out.Get(c, static_cast<MeasureId>(id));
            FUZZ_CHECK(m.value.has_value() || m.reason != nullptr);
            if (m.value) {
                FUZZ_CHECK(std::isfinite(*m.value));
                FUZZ_CHECK(!FormatMeasurePlain(*m.value, m.resolution).empty());
            }
            FUZZ_CHECK(!FormatMeasurement(static_cast<MeasureId>(id), m).empty());
        }
        const CChannelMeasurements& cm = out.channel[c];
        const CMeasurement& edges = cm.values[MEAS_EDGES];
        if (edges.value) FUZZ_CHECK(*edges.value == static_cast<double>(cm.crossings.size()));
        for (std::size_t i = 1; i < cm.crossings.size(); ++i) {
            FUZZ_CHECK(cm.crossings[i - 1].time <= cm.crossings[i].time);
            FUZZ_CHECK(cm.crossings[i - 1].rising != cm.crossings[i].rising);
        }
        if (!cm.crossings.empty()) FUZZ_CHECK(NearestCrossing(cm, 0.0).has_value());
    }
    return 0;
}
