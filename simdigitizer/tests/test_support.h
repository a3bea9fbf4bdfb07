// Helpers for the simulated digitizer's tests: queries, the error queue, block decoding.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simdigitizer/digitizer.h"

namespace simdig::test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// The largest single answer: the block of one channel at the largest sample count,
/// "#6524288" and the data.
inline constexpr std::size_t kLargestBlock = 2 + 6 + 2 * 262144;

// A digitizer whose acquisitions complete at once and whose channel 2 has no noise, so
// that sample codes can be predicted exactly.
inline Config QuietConfig()
{
    Config cfg = DefaultConfig();
    cfg.instant = true;
    cfg.input[1].noise = 0.0;
    return cfg;
}

// Sends one message (with its '\n') and returns the answer, or nullopt when there is none.
// Without an acquisition to wait for, an answer is ready as soon as Write returns, so the
// read does not wait at all.
inline std::optional<std::string> Ask(Digitizer& d, const std::string& message)
{
    d.Write(message + "\n", false);
    return d.Read(std::chrono::steady_clock::now());
}

// An answer without its terminator; "" when there was none.
inline std::string AskText(Digitizer& d, const std::string& message)
{
    auto r = Ask(d, message);
    if (!r) return "";
    if (!r->empty() && r->back() == '\n') r->pop_back();
    return *r;
}

// Empties the error queue, oldest first, numbers only.
inline std::vector<int> DrainErrors(Digitizer& d)
{
    std::vector<int> codes;
    for (int i = 0; i < 64; ++i) {
        const std::string e = AskText(d, "SYST:ERR?");
        const int code = std::stoi(e);
        if (code == 0) break;
        codes.push_back(code);
    }
    return codes;
}

// `unit` written `times` times over, for long messages.
inline std::string Repeat(const std::string& unit, int times)
{
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

// Decodes a definite-length block of big-endian 16-bit codes followed by '\n'; fails the
// test on any format fault.
inline std::vector<std::int16_t> DecodeBlock(const std::string& r)
{
    std::vector<std::int16_t> codes;
    EXPECT_GE(r.size(), 3u);
    if (r.size() < 3 || r[0] != '#' || r[1] < '1' || r[1] > '9') {
        ADD_FAILURE() << "not a definite-length block: " << r.substr(0, 20);
        return codes;
    }
    const std::size_t digits = static_cast<std::size_t>(r[1] - '0');
    const std::size_t length = std::stoul(r.substr(2, digits));
    EXPECT_EQ(r.size(), 2 + digits + length + 1) << "block length field disagrees with its bytes";
    EXPECT_EQ(r.back(), '\n');
    EXPECT_EQ(length % 2, 0u);
    if (r.size() != 2 + digits + length + 1) return codes;
    for (std::size_t i = 2 + digits; i + 1 < 2 + digits + length + 1; i += 2) {
        const auto hi = static_cast<std::uint8_t>(r[i]);
        const auto lo = static_cast<std::uint8_t>(r[i + 1]);
        codes.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo)));
    }
    return codes;
}

} // namespace simdig::test
