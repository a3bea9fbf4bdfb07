// The synthetic signal at one input of the digitizer.
#pragma once

#include <cstdint>

#include "simdigitizer/digitizer.h"

namespace simdig {

/// @brief Deterministic pseudo-random numbers (splitmix64), the same on every platform.
class Prng {
public:
    explicit Prng(std::uint64_t seed = 1) : m_nState(seed) {}
    std::uint64_t Next();
    double Uniform();   // [0, 1)
    double Uniform11(); // [-1, 1)
    double Gaussian();  // mean 0, standard deviation 1 (Box-Muller)
    // The next `n` values of Gaussian(), the same as n calls give, computed a batch at a time.
    void Gaussians(double* out, long n);

private:
    std::uint64_t m_nState;
    bool m_bHaveSpare = false;
    double m_dSpare = 0.0;
};

/// The shape of a periodic input (not the noise shape) at `t` seconds after the trigger,
/// between -1 and +1: offset, amplitude and noise left out.
double ShapeAt(const ChannelInput& input, double t);

/// @brief One channel's input as one acquisition sees it: a waveform plus seeded noise.
///
/// The noise of an acquisition is derived from the channel's seed and the acquisition's
/// number (0 for the first after power-on or *RST), not drawn on from one generator, so the
/// samples of an acquisition can be computed again whenever they are fetched, in any order
/// of channels and fetches, and still be the same.
class SignalSource {
public:
    SignalSource(const ChannelInput& input, std::uint64_t acquisition);
    // The voltage at `t` seconds after the trigger; draws from the noise generator, so
    // successive calls give successive noise samples.
    double VoltsAt(double t);
    // The next `n` noise terms that VoltsAt would add (the input's noise level times a
    // Gaussian draw), for an input whose shape is not noise: its waveform draws nothing.
    void NoiseTerms(double* out, long n);

private:
    ChannelInput m_input;
    Prng m_prng;
};

} // namespace simdig
