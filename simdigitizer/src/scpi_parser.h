// The digitizer's SCPI parser: program messages in, response messages out (see the essay at
// the top of scpi_parser.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "instrument.h"

namespace simdig {

// Empties a string and gives its memory back, so that after a large message or answer no
// buffer keeps its capacity. (Assigning std::string() would not: a move from a short
// string copies it into the buffer already there.)
inline void Release(std::string& s) { std::string().swap(s); }

struct HeaderEntry;

/// @brief A header matched against the command table: which command, with which suffix.
struct MatchedHeader {
    const HeaderEntry* entry = nullptr;
    int suffix = 1; // the numeric suffix of the node that takes one (1 when left out)
    bool operator==(const MatchedHeader&) const = default;
};

// Matches a header such as "*IDN?", "SYST:ERR?", "fetc2?" or "SAMP:COUN" from the root of
// the command tree; nullopt when no command has that header.
std::optional<MatchedHeader> MatchHeader(std::string_view header);
// The same, for queries only (the silent-query fault list).
std::optional<MatchedHeader> MatchQueryHeader(std::string_view header);
bool IsQuery(const MatchedHeader& header);

// The largest response message, its '\n' included: an output queue that holds three of
// the largest FETCh? blocks (2 + 6 + 2 x 262144 bytes each) and then some, but not four.
inline constexpr std::size_t kMaxResponseBytes = 2 * 1024 * 1024;

/// @brief The faults injected on one command header, matched once when the digitizer is made.
struct CompiledFault {
    MatchedHeader header;
    bool silent = false;                              // a query parsed and never answered
    std::chrono::milliseconds answerDelay{0};         // the response message comes this much later
    std::optional<std::pair<int, std::string>> error; // queued each time the header runs
};

/// @brief Executes program messages against one Instrument and builds the responses.
class Parser {
public:
    explicit Parser(Instrument& instrument) : m_instrument(instrument) {}

    // The faults of the instrument's headers; the vector outlives the parser.
    void SetFaults(const std::vector<CompiledFault>* faults) { m_pFaults = faults; }
    // Asked before every message unit: when it answers true (a device clear or a stop is
    // waiting), the rest of the message and its response are dropped.
    void SetInterruptCheck(std::function<bool()> check) { m_interrupted = std::move(check); }

    enum class Progress { Done, Waiting, Interrupted };
    // Starts a complete program message (its terminator removed) and runs it.
    Progress Begin(std::string message, Clock::time_point now);
    // Goes on with a message that waits for the acquisition.
    Progress Resume(Clock::time_point now);
    bool Waiting() const { return m_bWaiting; }
    // The response message of the finished message, '\n' included; empty when it answered
    // no query.
    std::string TakeResponse();
    // When the response of the finished message may go out: time_point::min() unless an
    // answer in it was made late by a fault. Valid until TakeResponse.
    Clock::time_point ResponseDue() const { return m_tDue; }
    // Drops the rest of the message and its partial response (device clear, interruption).
    void Cancel();

private:
    Progress Run(Clock::time_point now);
    const CompiledFault* FaultFor(const MatchedHeader& header) const;
    std::size_t Room() const;
    void AddAnswer(std::optional<std::string>& answer, bool tooBig, const CompiledFault* fault,
                   Clock::time_point now);

    Instrument& m_instrument;
    const std::vector<CompiledFault>* m_pFaults = nullptr;
    std::function<bool()> m_interrupted;
    std::string m_strMessage;
    std::size_t m_nPos = 0;               // start of the next message unit
    std::vector<std::string_view> m_path; // SCPI current path (nodes into m_strMessage)
    std::string m_strResponse;            // response message units so far, ';'-separated
    std::size_t m_nAnswers = 0;           // units in m_strResponse
    bool m_bFull = false;                 // the response reached its bound (-430 queued)
    Clock::time_point m_tDue = Clock::time_point::min();
    bool m_bWaiting = false;
};

} // namespace simdig
