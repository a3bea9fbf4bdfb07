// mtq2718-capture: readings of the MT Q2718 without a window, as CSV.
#include "capture.h"
#include "console_ui.h"

#include <csignal>
#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <io.h>
#define SFP_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define SFP_ISATTY(fd) isatty(fd)
#endif

namespace {

volatile std::sig_atomic_t g_stop = 0;

// The first signal ends the run before the next reading (and removes an unfinished
// output file); a second one ends the program at once.
extern "C" void OnStopSignal(int sig)
{
    g_stop = 1;
    std::signal(sig, SIG_DFL);
}

} // namespace

int main(int argc, char** argv)
{
    CCaptureOptions options;
    std::string error;
    if (!ParseCaptureOptions(argc, argv, options, error)) {
        std::cerr << kCaptureProgram << ": " << error << "\n\n" << kCaptureUsage;
        return CAPTURE_BAD_ARGUMENTS;
    }
    if (options.help) {
        std::cout << kCaptureUsage;
        return CAPTURE_OK;
    }
    if (options.version) {
        std::cout << kCaptureProgram << " " << SFP_VERSION << '\n';
        return CAPTURE_OK;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    CConsoleUi ui(std::cerr, std::cin, SFP_ISATTY(0) != 0, SFP_ISATTY(2) != 0);
    return RunCapture(options, ui, stdout, g_stop);
}
