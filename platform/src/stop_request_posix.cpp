// Stop requests on POSIX: SIGTERM and SIGINT set the flag and write a byte to a socket pair
// (send() is async-signal-safe), whose other end poll() watches.
#include "platform/stop_request.h"

#include <csignal>

#include <unistd.h>

namespace platform {
namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
Socket g_wake[2] = {kNoSocket, kNoSocket};
SecondStop g_second = SecondStop::Repeat;
volatile std::sig_atomic_t g_lastSignal = 0;

extern "C" void OnStopSignal(int sig)
{
    if (g_stop.load() && g_second == SecondStop::EndsProcess) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_lastSignal = sig;
    g_stop.store(true);
    const char byte = 1;
    [[maybe_unused]] const auto n = send(g_wake[1], &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

bool InstallStopHandlers(SecondStop second)
{
    static const bool installed = [second] {
        g_second = second;
        if (!MakeSocketPair(g_wake)) return false;
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    return installed;
}

const std::atomic<bool>& StopFlag() { return g_stop; }

Socket StopWakeSocket() { return g_wake[0]; }

int StoppedExitStatus() { return 128 + (g_lastSignal != 0 ? g_lastSignal : SIGINT); }

} // namespace platform
