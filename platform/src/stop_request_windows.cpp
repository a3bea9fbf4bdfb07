// Stop requests on Windows. Ctrl+C, Ctrl+Break and the console closing reach a handler
// that the system runs on a thread of its own. Windows has no SIGTERM: another program asks
// for a stop by setting this process's named event (StopEventName), which a thread here
// waits for. Both set the flag and send a byte to a loopback socket pair, whose other end
// WSAPoll watches beside the program's other sockets.
#include "platform/stop_request.h"

#include <string>
#include <thread>

#include "stop_event.h"

namespace platform {
namespace {

std::atomic<bool> g_stop{false};
Socket g_wake[2] = {kNoSocket, kNoSocket};
SecondStop g_second = SecondStop::Repeat;

void OnStop()
{
    if (g_stop.exchange(true)) {
        if (g_second == SecondStop::EndsProcess) ExitProcess(130);
        return;
    }
    const char byte = 1;
    send(g_wake[1], &byte, 1, 0);
}

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        OnStop();
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

bool InstallStopHandlers(SecondStop second)
{
    static const bool installed = [second] {
        g_second = second;
        if (!MakeSocketPair(g_wake)) return false;
        SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
        const std::string name = StopEventName(static_cast<long>(GetCurrentProcessId()));
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
        if (event == nullptr) return false;
        // The waiting thread lives as long as the process.
        std::thread([event] {
            while (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0)
                OnStop();
        }).detach();
        return true;
    }();
    return installed;
}

const std::atomic<bool>& StopFlag() { return g_stop; }

Socket StopWakeSocket() { return g_wake[0]; }

int StoppedExitStatus() { return 130; }

} // namespace platform
