// SignalSource: sine, square, triangle and noise inputs with seeded, repeatable noise.
#include "signal_source.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace simdig {

namespace {

// splitmix64's finaliser: a bijection that scatters neighbouring inputs far apart.
std::uint64_t Scatter(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The generator's start for one acquisition. Both parts are scattered, because splitmix64
// states that differ by a multiple of its step are the same sequence shifted.
std::uint64_t AcquisitionSeed(std::uint32_t seed, std::uint64_t acquisition)
{
    return Scatter(Scatter(seed) + acquisition);
}

// A square of `duty` at `phase` in [0, 1), between -1 and +1. Each transition is a linear
// ramp `ramp` periods long centred on its nominal instant (the rise at 0, the fall at
// `duty`), so the width at the 50 % level stays duty x period and the period still starts
// at zero going up. Ramps longer than the high or low time meet and lower the peaks.
double SquareUnit(double phase, double duty, double ramp)
{
    if (ramp <= 0.0) return phase < duty ? 1.0 : -1.0;
    // Signed distance, in periods, to the nearer transition: positive while high.
    const double q = phase >= 0.5 * (1.0 + duty) ? phase - 1.0 : phase;
    const double s = std::min(q, duty - q);
    return std::clamp(2.0 * s / ramp, -1.0, 1.0);
}

} // namespace

std::uint64_t Prng::Next() { return Scatter(m_nState += 0x9E3779B97F4A7C15ULL); }

double Prng::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double Prng::Uniform11() { return 2.0 * Uniform() - 1.0; }

double Prng::Gaussian()
{
    if (m_bHaveSpare) {
        m_bHaveSpare = false;
        return m_dSpare;
    }
    double u1 = Uniform();
    while (u1 <= 0.0)
        u1 = Uniform();
    const double u2 = Uniform();
    const double r = std::sqrt(-2.0 * std::log(u1));
    const double a = 2.0 * std::numbers::pi * u2;
    m_dSpare = r * std::sin(a);
    m_bHaveSpare = true;
    return r * std::cos(a);
}

SignalSource::SignalSource(const ChannelInput& input, std::uint64_t acquisition)
    : m_input(input), m_prng(AcquisitionSeed(input.seed, acquisition))
{
}

double SignalSource::VoltsAt(double t)
{
    // Phase in [0, 1) of the waveform; every shape starts its period at zero going up,
    // so a trace is stable from one acquisition to the next, as if triggered on the rise.
    double phase = m_input.frequency * t;
    phase -= std::floor(phase);
    double unit = 0.0;
    switch (m_input.shape) {
    case Waveform::Sine:
        unit = std::sin(2.0 * std::numbers::pi * phase);
        break;
    case Waveform::Square:
        unit = SquareUnit(phase, m_input.duty, m_input.edge * m_input.frequency);
        break;
    case Waveform::Triangle:
        unit = phase < 0.25 ? 4.0 * phase : phase < 0.75 ? 2.0 - 4.0 * phase : 4.0 * phase - 4.0;
        break;
    case Waveform::Noise:
        unit = m_prng.Uniform11();
        break;
    }
    double v = m_input.offset + m_input.amplitude * unit;
    if (m_input.noise > 0.0) v += m_input.noise * m_prng.Gaussian();
    return v;
}

} // namespace simdig
