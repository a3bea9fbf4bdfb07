// The simulated MT Q2718 two-channel digitizer: its configuration and the message interface
// a VISA library or a TCP server uses to talk to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simdig {

/// @brief Shape of a synthetic input signal.
enum class Waveform { Sine, Square, Triangle, Noise };

/// @brief One synthetic input signal, fed to one channel.
struct ChannelInput {
    Waveform shape = Waveform::Sine;
    double frequency = 1000.0; // Hz
    double amplitude = 5.0;    // V, peak
    double offset = 0.0;       // V
    double noise = 0.0;        // V rms of added seeded noise
    std::uint32_t seed = 1;
};

/// @brief Faults to inject into one digitizer.
struct Faults {
    bool selfTestFails = false;                               // *TST? answers non-zero
    std::vector<std::pair<int, std::string>> preloadedErrors; // in the error queue at power-on
    std::vector<std::string> silentQueries; // query headers (any accepted spelling, e.g.
                                            // "*IDN?", "FETC1?") parsed but never answered
};

/// @brief Everything that makes one simulated digitizer what it is.
struct Config {
    std::string serial = "SIM00001";
    std::string firmware = "A.01.00";
    bool instant = false;  // acquisitions complete at once instead of count x period
    ChannelInput input[2]; // channel 1, channel 2 (see DefaultConfig for the built-in inputs)
    Faults faults;
    bool verbose = false; // log received messages to stderr
};

/// The built-in resource's digitizer: channel 1 a 1 kHz sine of 5 V, channel 2 a 2.5 kHz
/// square of 2 V with a little seeded noise.
Config DefaultConfig();

class Instrument; // the settings, acquisition and error queue (instrument.h, internal)
class Parser;     // the SCPI message parser (scpi_parser.h, internal)

/// @brief One simulated digitizer: thread-safe (a mutex inside), one instance per resource.
class Digitizer {
public:
    // Throws std::invalid_argument when a silent query in the faults is not one of the
    // digitizer's queries.
    explicit Digitizer(Config cfg = DefaultConfig());
    ~Digitizer();
    Digitizer(const Digitizer&) = delete;
    Digitizer& operator=(const Digitizer&) = delete;

    // Bytes from the controller. `end` is true when the bytes end a message (VISA's END on
    // the last byte, as viWrite sends by default); a '\n' also ends a message. Complete
    // program messages (possibly several ';'-separated commands) are executed at once.
    void Write(std::string_view bytes, bool end);
    // The next response message (with its '\n' terminator) once available, waiting until
    // `deadline` at most (an acquisition in progress makes a FETCh? answer late). nullopt
    // when nothing arrives by then (no query pending, a silent query, or a fetch without
    // data).
    std::optional<std::string> Read(std::chrono::steady_clock::time_point deadline);
    // IEEE 488.2 device clear (viClear): empties input and output, cancels a pending answer.
    void DeviceClear();

    // When the next response message can be read: time_point::min() when one is ready, the
    // end of the acquisition a query waits for, nullopt when no response is on its way.
    // Lets a server wait on its socket and the digitizer at once.
    std::optional<std::chrono::steady_clock::time_point> AnswerDueAt();

    const Config& GetConfig() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace simdig
