// A reading as numbers for another program: the CSV text Save Reading writes and the
// capture program prints, and the time stamps and default names of what the panel saves.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

/// @brief One reading as the instrument delivered it: its codes before any rescaling for
/// the display, the ranges and the period it reported, and when the reading was taken.
struct CReadingView {
    /// One channel: codes null when the channel was not in the reading.
    struct Channel {
        const std::int16_t* codes = nullptr;
        double range = 0.0; // volts, as the instrument reported it
    };

    std::string_view resource;
    std::chrono::system_clock::time_point time;
    std::int32_t count = 0;
    double period = 0.0; // seconds, as the instrument used it
    Channel channel[2];
};

/// Appends the reading: comment lines "# key: value" (resource, time, sample_count,
/// sample_period_s, then chN_range_V for each channel in the reading), the header row
/// "time_s,ch1_V,ch2_V" with the channels in the reading, and one row per sample.
void AppendReadingCsv(std::string& out, const CReadingView& reading);

/// A sample in volts: code x range / 32767, the instrument's full-scale code.
double CodeToVolts(std::int16_t code, double range);

/// Appends the shortest text that reads back to the same double, with a decimal point
/// whatever the process locale ("0.1", "5e-06", "-2.000061037018952").
void AppendNumber(std::string& out, double value);

/// ISO 8601 local time with milliseconds and the offset from UTC,
/// "2024-05-01T14:03:07.123+02:00".
std::string IsoLocalTime(std::chrono::system_clock::time_point time);

/// "mtq2718-YYYYMMDD-HHMMSS" in local time, followed by extension (".png").
std::string DefaultFileName(std::chrono::system_clock::time_point time, std::string_view extension);
