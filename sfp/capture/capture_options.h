// The command line of mtq2718-capture: Unix-style options, checked before anything else
// happens, texts in the panel's own unit syntax.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// @brief What mtq2718-capture was asked to do.
struct CCaptureOptions {
    std::optional<std::string> resource; // -a
    bool noIdentification = false;       // -n
    bool reset = false;                  // -r
    std::optional<std::int32_t> count;   // --count, 1 .. 20000
    std::optional<std::string> period;   // --period, a time text ("10 us")
    std::optional<std::string> range1;   // --range1, a voltage text ("8 V")
    std::optional<std::string> range2;   // --range2
    bool ch1 = true;                     // --channels
    bool ch2 = true;
    std::int32_t readings = 1;  // --readings
    double interval = 0.0;      // --interval, seconds from one reading's start to the next
    std::string output = "-";   // -o; "-" is standard output
    bool allowEmulated = false; // --allow-emulated
    std::string trace;          // --trace; empty: MTQ2718SFP_TRACE's file, if any
    bool help = false;          // --help, -h
    bool version = false;       // --version
};

/// Exit statuses of mtq2718-capture.
enum CaptureExit : int {
    CAPTURE_OK = 0,
    CAPTURE_OUTPUT_FAILED = 1, // the CSV could not be written
    CAPTURE_BAD_ARGUMENTS = 2,
    CAPTURE_NO_INSTRUMENT = 3, // no instrument reached (or chosen), emulated not allowed
    CAPTURE_INSTRUMENT_FAILED = 4,
    CAPTURE_INTERRUPTED = 130, // SIGINT or SIGTERM; no output file is left
};

/// The most readings one run takes.
constexpr std::int32_t kMaxCaptureReadings = 1000000;

/// The usage text (--help prints it; bad arguments print it after the problem).
extern const char kCaptureUsage[];

/// Reads argv[1 .. argc-1] into options. False, with error telling what is wrong, on bad
/// arguments. --help (-h) and --version end the parsing: what follows them is not looked at.
bool ParseCaptureOptions(int argc, const char* const* argv, CCaptureOptions& options,
                         std::string& error);

/// The value of a unit text such as "10 us" or "500 mV": a decimal number, then nothing or
/// one of the panel's units for kind (UNIT_TIME: s, ms, us, ns; UNIT_VOLTAGE: V, mV, uV).
/// False for anything else ("fast", "10 kV", "10 us later").
bool ParseUnitText(const std::string& text, int kind, double& value);
