// The simulated digitizer's inputs at t seconds, as the tests of saved readings expect
// them: a 1 kHz sine of 5 V on channel 1 and a 2.5 kHz square of +-2 V on channel 2, both
// starting their period rising at t = 0.
#pragma once

#include <cmath>
#include <numbers>

inline double Sine(double t)
{
    double phase = 1000.0 * t;
    phase -= std::floor(phase);
    return 5.0 * std::sin(2.0 * std::numbers::pi * phase);
}

inline double Square(double t)
{
    double phase = 2500.0 * t;
    phase -= std::floor(phase);
    return phase < 0.5 ? 2.0 : -2.0;
}
