// mtq2718-capture: readings of the MT Q2718 without a window, as CSV.
#include "capture.h"
#include "console_ui.h"

#include <cstdio>
#include <iostream>

#include "platform/stop_request.h"
#include "platform/terminal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The same bytes as on every other system: a CSV piped to a file or another program,
    // and the messages, end their lines with a line feed alone, as Save Reading's files do.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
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
    // The first stop request (Ctrl+C, SIGTERM) ends the run before the next reading and
    // removes an unfinished output file; a second one ends the program at once.
    platform::InstallStopHandlers(platform::SecondStop::EndsProcess);
    CConsoleUi ui(std::cerr, std::cin, platform::IsTerminal(0), platform::IsTerminal(2));
    return RunCapture(options, ui, stdout, platform::StopFlag());
}
