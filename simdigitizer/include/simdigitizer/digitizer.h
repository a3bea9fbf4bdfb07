// The simulated MT Q2718 two-channel digitizer: its configuration and the message interface
// a VISA library or a TCP server uses to talk to it.
#pragma once

#include <atomic>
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
    double duty = 0.5; // square: the fraction of the period spent high, 0 … 1
    double edge = 0.0; // square: seconds of each linear transition; 0 is instant
};

/// @brief Faults injected on one command header of the digitizer.
struct HeaderFault {
    std::string header; // any accepted spelling; "SAMP:COUN" and "SAMP:COUN?" are different
    std::chrono::milliseconds answerDelay{0};         // a query's response comes this late
    std::optional<std::pair<int, std::string>> error; // queued each time the header runs
};

/// @brief Faults to inject into one digitizer.
struct Faults {
    bool selfTestFails = false;                               // *TST? answers non-zero
    std::vector<std::pair<int, std::string>> preloadedErrors; // in the error queue at power-on
    std::vector<std::string> silentQueries; // query headers (any accepted spelling, e.g.
                                            // "*IDN?", "FETC1?") parsed but never answered
    std::vector<HeaderFault> headers;       // per header: late answers, queued errors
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

// The short spelling of one of the digitizer's command headers, the suffix always written
// ("sample:count?" -> "SAMP:COUN?", "FETCH?" -> "FETC1?", ":SENS2:VOLT:DC:RANG:UPP" ->
// "SENS2:VOLT:RANG"); nullopt when the digitizer has no such command. Two spellings name
// the same command exactly when their short spellings are equal.
std::optional<std::string> CanonicalHeader(std::string_view header);
// The short spellings of the commands in program message text, in order, under the SCPI
// path rules; several messages may be separated by '\n'. A message stops at a unit that
// is not one of the digitizer's commands, as the digitizer's parser does.
std::vector<std::string> MessageHeaders(std::string_view messages);

/// @brief One controller's connection to a simulated digitizer: thread-safe (the
/// instrument's mutex inside).
///
/// The first Digitizer made from a Config is a new instrument; Connect() gives it more
/// connections, as a LAN instrument serves several sockets. Each connection has its own
/// input buffer, message parser and output queue; the settings, the acquisition, the error
/// queue and the status registers are the instrument's, shared by all. The instrument lives
/// as long as any of its connections.
class Digitizer {
public:
    // Throws std::invalid_argument when a fault names a header the digitizer does not have
    // (or a silent query or late answer that is no query).
    explicit Digitizer(Config cfg = DefaultConfig());
    ~Digitizer();
    Digitizer(const Digitizer&) = delete;
    Digitizer& operator=(const Digitizer&) = delete;

    // Another connection to the same instrument.
    std::unique_ptr<Digitizer> Connect();
    // A flag asked between the units of every message of every connection: while it is
    // true, a message stops at its next unit and its rest and response are dropped. A
    // server's signal handler sets it, so that no message can delay the server's exit.
    // The flag must outlive the instrument.
    void SetStopFlag(const std::atomic<bool>* flag);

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
    // A message being executed meanwhile (from another thread) stops at its next unit.
    void DeviceClear();

    // When the next response message can be read: time_point::min() when one is ready, the
    // end of the acquisition a query waits for, nullopt when no response is on its way.
    // Lets a server wait on its socket and the digitizer at once.
    std::optional<std::chrono::steady_clock::time_point> AnswerDueAt();

    const Config& GetConfig() const;

private:
    struct Shared;
    struct Impl;
    explicit Digitizer(std::shared_ptr<Shared> shared);
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace simdig
