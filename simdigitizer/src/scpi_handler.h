// The SCPI engine's command handlers: what a handler gets when its header matched, and what
// it tells the engine back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "instrument.h"

namespace simdig {

/// How a unit ended: done (answered or not), waiting for the acquisition (the unit runs
/// again once the data are in), or the rest of the message abandoned (a command error).
enum class Outcome { Done, Wait, Abandon };

/// @brief What a handler gets: the instrument, the unit's suffix and parameters, the room
/// left in the response, and a place for its answer (left empty by commands, and by queries
/// that have nothing to say). A query whose answer would not fit the room may say so in
/// `tooBig` instead of building it.
struct Context {
    Instrument& inst;
    int suffix;
    std::vector<std::string_view> params;
    Clock::time_point now;
    std::size_t room;
    std::optional<std::string> answer;
    bool tooBig = false;
};

using Handler = Outcome (*)(Context&);

/// @brief One row of a command table: a header in SCPI notation ([optional] nodes, '#' a
/// numeric suffix), whether it is the query form, and its handler.
struct HeaderEntry {
    std::string_view pattern;
    bool query;
    Handler handler;
};

/// Queues the error; says whether the message is to be abandoned (command errors).
Outcome Fail(Context& c, int code);
/// nullopt when the unit has between `min` and `max` parameters, else the failed outcome.
std::optional<Outcome> CheckParams(Context& c, std::size_t min, std::size_t max);
/// A settings query with an optional MIN/MAX/DEF: which limit was asked for, if any. False,
/// with the outcome set, when the parameter is not one of them.
bool LimitParam(Context& c, std::optional<Limit>& limit, Outcome& outcome);

} // namespace simdig
