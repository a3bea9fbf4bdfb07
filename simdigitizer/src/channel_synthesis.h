// One channel's sample codes for the acquisitions of one digitizer, computed when fetched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "signal_source.h"

namespace simdig {

inline constexpr int kFullScaleCode = 32767;

/// A voltage as a sample code: +-32767 = +-range, rounded to the nearest code (halves away
/// from zero), clipped at full scale; NaN goes to the negative rail.
inline std::int16_t VoltsToCode(double volts, double range)
{
    const double x = volts / range * kFullScaleCode;
    // round(x) > -32767 exactly when x > -32766.5, and round(x) > 32767 when x >= 32767.5.
    if (!(x > -32766.5)) return -kFullScaleCode;
    if (x >= 32767.5) return kFullScaleCode;
    // Within the rails the rounding needs no library call: x - trunc(x) is exact there.
    const int whole = static_cast<int>(x);
    const double fraction = x - whole;
    return static_cast<std::int16_t>(whole + (fraction >= 0.5 ? 1 : 0) -
                                     (fraction <= -0.5 ? 1 : 0));
}

/// @brief The codes of one channel's acquisitions, with what does not change kept between them.
///
/// The shape of a waveform at the sample instants depends only on the settings, so it is
/// computed once and kept while the count, pre-trigger count and period stay; only the noise,
/// new with every acquisition, is drawn again. The codes of the last request are kept too and
/// handed out again when nothing they depend on has changed (a second fetch, or every
/// acquisition of a noiseless input). Only readings of up to kKeptSamples are kept: larger ones
/// are computed piece by piece and leave no buffer behind. Every value is the one that
/// successive SignalSource::VoltsAt calls give, bit for bit: the same operations in the same
/// order.
class ChannelSynthesis {
public:
    /// The longest reading whose waveform and codes are kept (the panel takes 20000).
    static constexpr long kKeptSamples = 32768;
    using Consumer = std::function<void(const std::int16_t* codes, std::size_t n)>;

    explicit ChannelSynthesis(const ChannelInput& input) : m_input(input) {}

    /// The codes of acquisition number `acquisition` (as SignalSource counts them) on `range`:
    /// `count` samples at (i - preTrigger) x period, handed to `consume` oldest first, in
    /// one or more pieces.
    void Codes(std::uint64_t acquisition, long count, long preTrigger, double period, double range,
               const Consumer& consume);

private:
    struct Settings {
        long count = -1;
        long preTrigger = 0;
        double period = 0.0;
        bool operator==(const Settings&) const = default;
    };
    void ComputeWave(const Settings& s);
    void Forget();

    ChannelInput m_input;
    // The input without its noise, offset + amplitude x shape, at the sample instants of
    // m_waveSettings (not used for the noise shape, which is all noise).
    Settings m_waveSettings;
    std::vector<double> m_wave;
    // The last codes kept and what they were computed from.
    bool m_bHaveCodes = false;
    Settings m_codeSettings;
    std::uint64_t m_nCodeAcquisition = 0;
    double m_dCodeRange = 0.0;
    std::vector<std::int16_t> m_codes;
};

} // namespace simdig
