// The VISA completion, warning and error codes this library knows: names and texts.
#pragma once

#include <optional>
#include <string_view>

#include "visa.h"

namespace simvisa {

/// @brief One status code with its standard name and its description.
struct StatusEntry {
    ViStatus status;
    const char* name;
    const char* text;
};

// The entry for a status, or null when the status is not a known one.
const StatusEntry* FindStatus(ViStatus status);
// The status of a name such as "VI_ERROR_TMO" (case-sensitive), or nullopt.
std::optional<ViStatus> StatusFromName(std::string_view name);

} // namespace simvisa
