// The name of the event by which a Windows process is asked to stop (its SIGTERM).
#pragma once

#include <string>

namespace platform {

inline std::string StopEventName(long processId)
{
    return "Local\\mtq2718-stop-" + std::to_string(processId);
}

} // namespace platform
