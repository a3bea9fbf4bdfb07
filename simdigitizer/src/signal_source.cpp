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

// The generator's step and its uniform double, for the members below: a shared library's
// member functions are not inlined into one another, and the noise draws millions a second.
inline std::uint64_t NextOf(std::uint64_t& state)
{
    return Scatter(state += 0x9E3779B97F4A7C15ULL);
}

inline double UniformOf(std::uint64_t& state)
{
    return static_cast<double>(NextOf(state) >> 11) * 0x1.0p-53;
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

std::uint64_t Prng::Next() { return NextOf(m_nState); }

double Prng::Uniform() { return UniformOf(m_nState); }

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

void Prng::Gaussians(double* out, long n)
{
    long i = 0;
    if (i < n && m_bHaveSpare) {
        m_bHaveSpare = false;
        out[i++] = m_dSpare;
    }
    // Whole pairs: a batch's draws first, in the generator's order, then their values, so
    // that the library's logarithms and sines follow one another without the draws between.
    constexpr long kBatch = 64;
    double u1s[kBatch];
    double u2s[kBatch];
    while (n - i >= 2) {
        const long pairs = std::min(kBatch, (n - i) / 2);
        for (long j = 0; j < pairs; ++j) {
            double u1 = UniformOf(m_nState);
            while (u1 <= 0.0)
                u1 = UniformOf(m_nState);
            u1s[j] = u1;
            u2s[j] = UniformOf(m_nState);
        }
        for (long j = 0; j < pairs; ++j) {
            const double r = std::sqrt(-2.0 * std::log(u1s[j]));
            const double a = 2.0 * std::numbers::pi * u2s[j];
            const double second = r * std::sin(a);
            out[i + 2 * j] = r * std::cos(a);
            out[i + 2 * j + 1] = second;
        }
        i += 2 * pairs;
    }
    if (i < n) out[i] = Gaussian(); // the last one alone keeps its pair's second as the spare
}

SignalSource::SignalSource(const ChannelInput& input, std::uint64_t acquisition)
    : m_input(input), m_prng(AcquisitionSeed(input.seed, acquisition))
{
}

double ShapeAt(const ChannelInput& input, double t)
{
    // Phase in [0, 1) of the waveform; every shape starts its period at zero going up,
    // so a trace is stable from one acquisition to the next, as if triggered on the rise.
    double phase = input.frequency * t;
    phase -= std::floor(phase);
    switch (input.shape) {
    case Waveform::Sine:
        return std::sin(2.0 * std::numbers::pi * phase);
    case Waveform::Square:
        return SquareUnit(phase, input.duty, input.edge * input.frequency);
    case Waveform::Triangle:
        return phase < 0.25 ? 4.0 * phase : phase < 0.75 ? 2.0 - 4.0 * phase : 4.0 * phase - 4.0;
    case Waveform::Noise:
        break;
    }
    return 0.0;
}

double SignalSource::VoltsAt(double t)
{
    const double unit = m_input.shape == Waveform::Noise ? m_prng.Uniform11() : ShapeAt(m_input, t);
    double v = m_input.offset + m_input.amplitude * unit;
    if (m_input.noise > 0.0) v += m_input.noise * m_prng.Gaussian();
    return v;
}

void SignalSource::NoiseTerms(double* out, long n)
{
    m_prng.Gaussians(out, n);
    const double level = m_input.noise;
    for (long i = 0; i < n; ++i)
        out[i] = level * out[i];
}

} // namespace simdig
