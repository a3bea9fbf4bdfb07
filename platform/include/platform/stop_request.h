// How a console program (the simulated digitizer's server, mtq2718-capture) learns that it
// should stop: SIGTERM or SIGINT on POSIX; on Windows Ctrl+C, Ctrl+Break or its console
// closing, or another program's ChildProcess::RequestStop. Windows has no SIGTERM, so a
// named event per process stands in for it.
#pragma once

#include <atomic>

#include "platform/sockets.h"

namespace platform {

/// What a second request does once the first has been seen.
enum class SecondStop {
    Repeat,      // nothing more: the program is stopping already
    EndsProcess, // ends the process at once, as the request unhandled would
};

/// Installs the handlers, once per process; false when they could not be installed. After
/// the first request StopFlag() is true and StopWakeSocket() becomes readable.
bool InstallStopHandlers(SecondStop second);

/// Set by the first request; safe to read from any thread.
const std::atomic<bool>& StopFlag();

/// A socket that becomes readable once a stop is requested, for poll() beside others;
/// kNoSocket before InstallStopHandlers.
Socket StopWakeSocket();

/// The exit status of a program that ended because it was asked to stop (130 for SIGINT
/// on POSIX and for every request on Windows, 143 for SIGTERM).
int StoppedExitStatus();

} // namespace platform
