#include "panel/reading.h"

#include "panel/pan1_obj.h"

#include <cmath>
#include <limits>

std::int32_t ReadingCount(std::int32_t typed)
{
    std::int32_t n = typed;
    if (n > kSampleBufferSize) n = kSampleBufferSize;
    if (n < 1) n = 10;
    return n;
}

void RescaleToCommonAxis(std::int16_t* samples, std::int32_t n, double r, double full)
{
    // A full scale of 0 V has no common axis to bring r to: the samples stay as they are
    // (factor 1), rather than the division by zero giving every sample the rail.
    if (samples == nullptr || r == full || full == 0.0) return;
    const double factor = r / full;
    constexpr double kLow = std::numeric_limits<std::int16_t>::min();
    constexpr double kHigh = std::numeric_limits<std::int16_t>::max();
    for (std::int32_t i = 0; i < n; ++i) {
        const double v = std::trunc(samples[i] * factor);
        if (std::isnan(v)) {
            samples[i] = 0; // 0 x infinity: a zero sample stays at zero
        } else if (v <= kLow) {
            samples[i] = std::numeric_limits<std::int16_t>::min();
        } else if (v >= kHigh) {
            samples[i] = std::numeric_limits<std::int16_t>::max();
        } else {
            samples[i] = static_cast<std::int16_t>(v);
        }
    }
}
