// The digitizer's SCPI parser: program messages in, response messages out (see the essay at
// the top of scpi_parser.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument.h"

namespace simdig {

struct HeaderEntry;

/// @brief A header matched against the command table: which command, with which suffix.
struct MatchedHeader {
    const HeaderEntry* entry = nullptr;
    int suffix = 1; // the numeric suffix of the node that takes one (1 when left out)
    bool operator==(const MatchedHeader&) const = default;
};

// Matches a header such as "*IDN?", "SYST:ERR?" or "fetc2?" from the root of the command
// tree; nullopt when no command has that header. Used for the silent-query fault list.
std::optional<MatchedHeader> MatchQueryHeader(std::string_view header);

/// @brief Executes program messages against one Instrument and builds the responses.
class Parser {
public:
    explicit Parser(Instrument& instrument) : m_instrument(instrument) {}

    // Queries that are parsed and never answered (a fault of the instrument).
    void SetSilentQueries(std::vector<MatchedHeader> silent) { m_silent = std::move(silent); }

    enum class Progress { Done, Waiting };
    // Starts a complete program message (its terminator removed) and runs it.
    Progress Begin(std::string message, Clock::time_point now);
    // Goes on with a message that waits for the acquisition.
    Progress Resume(Clock::time_point now);
    bool Waiting() const { return m_bWaiting; }
    // The response message of the finished message, '\n' included; empty when it answered
    // no query.
    std::string TakeResponse();
    // Drops the rest of the message and its partial response (device clear, interruption).
    void Cancel();

private:
    Progress Run(Clock::time_point now);

    Instrument& m_instrument;
    std::vector<MatchedHeader> m_silent;
    std::string m_strMessage;
    std::size_t m_nPos = 0;               // start of the next message unit
    std::vector<std::string_view> m_path; // SCPI current path (nodes into m_strMessage)
    std::vector<std::string> m_answers;   // response message units so far
    bool m_bWaiting = false;
};

} // namespace simdig
