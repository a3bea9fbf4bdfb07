// ChannelSynthesis: a channel's codes per acquisition, the waveform kept while the settings
// stay.
//
// A fetch used to compute every sample from scratch: the phase, a sine per sample, the
// noise, the rounding. Only the noise changes from one acquisition to the next, so the rest
// is kept. The values must not change by one bit: the waveform is the same function
// (ShapeAt) evaluated at the same instants, the noise the same generator drawn in the same
// order, and each sum the same two operands added in the same order.
#include "channel_synthesis.h"

#include <algorithm>
#include <array>

namespace simdig {
namespace {

// Samples per piece: the noise terms of a piece are drawn first, then the piece's sums.
constexpr long kPiece = 1024;

} // namespace

void ChannelSynthesis::ComputeWave(const Settings& s)
{
    m_wave.resize(static_cast<std::size_t>(s.count));
    for (long i = 0; i < s.count; ++i) {
        const double t = static_cast<double>(i - s.preTrigger) * s.period;
        m_wave[static_cast<std::size_t>(i)] =
            m_input.offset + m_input.amplitude * ShapeAt(m_input, t);
    }
    m_waveSettings = s;
}

// Gives the buffers back: a large reading leaves no memory behind.
void ChannelSynthesis::Forget()
{
    std::vector<double>().swap(m_wave);
    std::vector<std::int16_t>().swap(m_codes);
    m_waveSettings = Settings{};
    m_bHaveCodes = false;
}

void ChannelSynthesis::Codes(std::uint64_t acquisition, long count, long preTrigger, double period,
                             double range, const Consumer& consume)
{
    const Settings s{count, preTrigger, period};
    const bool noisy = m_input.shape == Waveform::Noise || m_input.noise > 0.0;
    // A noiseless input gives the same codes in every acquisition.
    if (m_bHaveCodes && s == m_codeSettings && range == m_dCodeRange &&
        (!noisy || acquisition == m_nCodeAcquisition)) {
        consume(m_codes.data(), m_codes.size());
        return;
    }
    const bool keep = count <= kKeptSamples;
    if (!keep) Forget();
    m_bHaveCodes = false;
    if (keep && m_input.shape != Waveform::Noise && !(m_waveSettings == s)) ComputeWave(s);

    SignalSource source(m_input, acquisition);
    std::array<double, kPiece> noise{};
    std::array<std::int16_t, kPiece> piece{};
    if (keep) m_codes.resize(static_cast<std::size_t>(count));
    for (long first = 0; first < count; first += kPiece) {
        const long n = std::min(kPiece, count - first);
        std::int16_t* out = keep ? m_codes.data() + first : piece.data();
        if (m_input.shape == Waveform::Noise) {
            // The waveform itself draws from the generator, between the noise draws.
            for (long k = 0; k < n; ++k) {
                const double t = static_cast<double>(first + k - preTrigger) * period;
                out[k] = VoltsToCode(source.VoltsAt(t), range);
            }
        } else {
            if (m_input.noise > 0.0) source.NoiseTerms(noise.data(), n);
            for (long k = 0; k < n; ++k) {
                double v = 0.0;
                if (keep) {
                    v = m_wave[static_cast<std::size_t>(first + k)];
                } else {
                    const double t = static_cast<double>(first + k - preTrigger) * period;
                    v = m_input.offset + m_input.amplitude * ShapeAt(m_input, t);
                }
                if (m_input.noise > 0.0) v += noise[static_cast<std::size_t>(k)];
                out[k] = VoltsToCode(v, range);
            }
        }
        if (!keep) consume(out, static_cast<std::size_t>(n));
    }
    if (!keep) return;
    m_bHaveCodes = true;
    m_codeSettings = s;
    m_nCodeAcquisition = acquisition;
    m_dCodeRange = range;
    consume(m_codes.data(), m_codes.size());
}

} // namespace simdig
