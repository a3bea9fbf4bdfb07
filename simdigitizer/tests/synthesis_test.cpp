// The synthesis keeps what does not change between acquisitions; its codes must stay those
// of the plain per-sample computation below, bit for bit, whatever it keeps: every shape,
// noise and seeds, offsets, pre-trigger samples, duty and edges, settings changed between
// acquisitions, repeated fetches and *RST.
#include "channel_synthesis.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <numbers>

namespace simdig::test {
namespace {

// The samples of one channel as the digitizer first computed them: one sample at a time,
// phase, shape, offset and noise, then the code. Kept here as it was, to compare with.
namespace plain {

std::uint64_t Scatter(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

struct Prng {
    std::uint64_t state;
    bool haveSpare = false;
    double spare = 0.0;
    std::uint64_t Next() { return Scatter(state += 0x9E3779B97F4A7C15ULL); }
    double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
    double Gaussian()
    {
        if (haveSpare) {
            haveSpare = false;
            return spare;
        }
        double u1 = Uniform();
        while (u1 <= 0.0)
            u1 = Uniform();
        const double u2 = Uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        const double a = 2.0 * std::numbers::pi * u2;
        spare = r * std::sin(a);
        haveSpare = true;
        return r * std::cos(a);
    }
};

double SquareUnit(double phase, double duty, double ramp)
{
    if (ramp <= 0.0) return phase < duty ? 1.0 : -1.0;
    const double q = phase >= 0.5 * (1.0 + duty) ? phase - 1.0 : phase;
    const double s = std::min(q, duty - q);
    return std::clamp(2.0 * s / ramp, -1.0, 1.0);
}

std::int16_t Code(double v, double range)
{
    const double code = std::round(v / range * 32767);
    return !(code > -32767) ? -32767 : code > 32767 ? 32767 : static_cast<std::int16_t>(code);
}

std::vector<std::int16_t> Codes(const ChannelInput& in, std::uint64_t acquisition, long count,
                                long pre, double period, double range)
{
    Prng prng{Scatter(Scatter(in.seed) + acquisition)};
    std::vector<std::int16_t> codes;
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i - pre) * period;
        double phase = in.frequency * t;
        phase -= std::floor(phase);
        double unit = 0.0;
        switch (in.shape) {
        case Waveform::Sine:
            unit = std::sin(2.0 * std::numbers::pi * phase);
            break;
        case Waveform::Square:
            unit = SquareUnit(phase, in.duty, in.edge * in.frequency);
            break;
        case Waveform::Triangle:
            unit = phase < 0.25   ? 4.0 * phase
                   : phase < 0.75 ? 2.0 - 4.0 * phase
                                  : 4.0 * phase - 4.0;
            break;
        case Waveform::Noise:
            unit = 2.0 * prng.Uniform() - 1.0;
            break;
        }
        double v = in.offset + in.amplitude * unit;
        if (in.noise > 0.0) v += in.noise * prng.Gaussian();
        codes.push_back(Code(v, range));
    }
    return codes;
}

} // namespace plain

std::vector<std::int16_t> FetchCodes(Digitizer& d, int channel)
{
    const auto r = Ask(d, "FETC" + std::to_string(channel) + "?");
    if (!r) {
        ADD_FAILURE() << "no answer to FETC" << channel << "?";
        return {};
    }
    return DecodeBlock(*r);
}

TEST(SynthesisTest, ReadingsAreThoseOfThePlainPerSampleComputation)
{
    struct Inputs {
        ChannelInput ch1, ch2;
    };
    const Inputs inputs[] = {
        {DefaultConfig().input[0], DefaultConfig().input[1]},
        {{Waveform::Sine, 1234.5, 3.3, 0.7, 0.05, 11}, {Waveform::Triangle, 777.0, 6.0, -1.5}},
        {{Waveform::Noise, 0.0, 2.0, 0.25, 0.0, 5}, {Waveform::Noise, 0.0, 1.0, 0.0, 0.3, 6}},
        {{Waveform::Square, 2500.0, 2.0, 0.5, 0.02, 2, 0.25, 20e-6},
         {Waveform::Square, 1000.0, 9.0, 0.0, 0.0, 3, 0.8, 400e-6}}, // clipped on 8 V
        {{Waveform::Triangle, 50.0, 1.0, 0.0, 1.0, 0xFFFFFFFF}, {Waveform::Sine, 0.0, 0.0, 2.0}},
    };
    // Settings changed between acquisitions, fetches repeated, the noise restarted.
    // Above 32768 samples nothing is kept between acquisitions.
    const char* const steps[] = {
        "SAMP:COUN 20000;TIM 1E-6",
        "INIT",
        "INIT",
        "", // "" fetches the same acquisition again
        "SAMP:COUN 5000,1200",
        "INIT",
        "SAMP:COUN 5000,1000",
        "INIT",
        "SAMP:TIM 20E-6",
        "INIT",
        "SENS1:VOLT:RANG 2",
        "SENS2:VOLT:RANG 0.5",
        "INIT",
        "SAMP:COUN 20000,0;TIM 1E-6",
        "INIT",
        "SAMP:COUN 40000,300",
        "INIT",
        "",
        "*RST;SAMP:COUN 20000;TIM 1E-6",
        "INIT",
        "SAMP:COUN 1",
        "INIT",
    };
    for (const Inputs& in : inputs) {
        Config cfg = DefaultConfig();
        cfg.instant = true;
        cfg.input[0] = in.ch1;
        cfg.input[1] = in.ch2;
        Digitizer d(cfg);
        std::uint64_t started = 0;
        int step = 0;
        for (const char* message : steps) {
            ++step;
            const std::string m = message;
            if (m.rfind("*RST", 0) == 0) started = 0;
            if (!m.empty()) d.Write(m + "\n", false);
            if (m != "INIT" && !m.empty()) continue;
            if (m == "INIT") ++started;
            long count = 0, pre = 0;
            ASSERT_EQ(std::sscanf(AskText(d, "SAMP:COUN?").c_str(), "%ld,%ld", &count, &pre), 2);
            const double period = std::stod(AskText(d, "SAMP:TIM?"));
            for (int ch = 1; ch <= 2; ++ch) {
                const double range =
                    std::stod(AskText(d, "SENS" + std::to_string(ch) + ":VOLT:RANG?"));
                EXPECT_EQ(FetchCodes(d, ch),
                          plain::Codes(cfg.input[ch - 1], started - 1, count, pre, period, range))
                    << "inputs " << (&in - inputs) << ", step " << step << ", channel " << ch;
            }
        }
        EXPECT_TRUE(DrainErrors(d).empty());
    }
}

// The conversion rounds without the library: halves, the rails and what lies beyond them.
TEST(SynthesisTest, CodesAreThoseOfRoundingToTheNearestHalvesAwayFromZero)
{
    for (const double range : {32767.0, 8.0, 0.25}) {
        for (long n = -32800; n <= 32800; ++n) {
            for (const double d : {0.0, 0.5, -0.5, 0.25}) {
                const double at = (static_cast<double>(n) + d) * range / 32767;
                for (const double v : {at, std::nextafter(at, -1e9), std::nextafter(at, 1e9)})
                    ASSERT_EQ(VoltsToCode(v, range), plain::Code(v, range)) << v << " on " << range;
            }
        }
    }
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const double v : {std::nan(""), kInf, -kInf, 1e300, -1e300})
        EXPECT_EQ(VoltsToCode(v, 1.0), plain::Code(v, 1.0)) << v;
}

} // namespace
} // namespace simdig::test
