// mtq2718sfp: the soft front panel of the MT Q2718 digitizer.
//
// The panel's switches ("/a name", "-n", "/r") are found anywhere in the command line, so
// nothing here parses them. Only an argument that is exactly --help or --version is
// answered, before the window toolkit starts, so that both work without a display; and a
// display that cannot be opened is said in one line, with exit status 1.
#include "app.h"

#include "base/command_line.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if defined(__WXMSW__)
#include <windows.h>
#endif

namespace {

constexpr const char kProgram[] = "mtq2718sfp";

constexpr const char kUsage[] =
    "Usage: mtq2718sfp [/a RESOURCE] [/n] [/r]\n"
    "The soft front panel of the MT Q2718 two-channel VXI digitizer.\n"
    "\n"
    "  /a RESOURCE, -a RESOURCE  connect to the VISA resource RESOURCE without a search\n"
    "  /n, -n                    no identification: choose among all resources found\n"
    "  /r, -r                    reset the instrument when the driver session is opened\n"
    "  --trace FILE              write one line per driver call to FILE (- for standard\n"
    "                            error): its arguments, status and duration\n"
    "  --help                    print this text\n"
    "  --version                 print the version\n"
    "\n"
    "The switches are not case-sensitive and may stand anywhere on the line. When no\n"
    "instrument can be reached the panel says why in a box and runs on its emulated\n"
    "instrument; one line per step that failed goes to standard error.\n"
    "\n"
    "Environment:\n"
#if defined(_WIN32)
    "  SFP_VISA_LIBRARY  the VISA library file to use; without it, visa32.dll\n"
#else
    "  SFP_VISA_LIBRARY  the VISA library file to use; without it, libvisa.so (then\n"
    "                    libvisa.so.7, .5, .1) through the library search path\n"
#endif
    "  MTQ2718SFP_TRACE  the driver trace's file when --trace is not given\n"
    "  SIMVISA_CONFIG    read by the simulated VISA library: its resources (YAML)\n"
    "  SIMVISA_TRACE     read by the simulated VISA library: the file (- for standard\n"
    "                    error) of its trace, one line per VISA call\n";

// --help or --version, as the only thing asked, or a --trace without its file: the exit
// status once answered.
std::optional<int> AnswerInformation(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const CTraceSwitch trace = TakeTraceSwitch(arguments);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", kProgram, SFP_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    if (trace.given && trace.path.empty()) {
        std::fprintf(stderr, "%s: --trace needs a file name (- for standard error)\n", kProgram);
        return 2;
    }
    return std::nullopt;
}

#if !defined(__WXMSW__)

// Why the window toolkit could not start: on X11 and Wayland, the display.
std::string NoDisplayReason()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool haveX11 = x11 != nullptr && *x11 != '\0';
    if (!haveX11 && (wayland == nullptr || *wayland == '\0'))
        return "no display to show the panel on (DISPLAY is not set); mtq2718-capture takes "
               "readings without one";
    return std::string("cannot open the display ") + (haveX11 ? x11 : wayland);
}

// wxEntry, with the toolkit's start checked first: its own complaint would end the
// program with status 255 and say less.
int RunPanel(int argc, char** argv)
{
    bool started = false;
    {
        wxLogNull quiet;
        started = wxEntryStart(argc, argv);
    }
    if (!started) {
        std::fprintf(stderr, "%s: %s\n", kProgram, NoDisplayReason().c_str());
        return 1;
    }
    int status = -1;
    try {
        if (wxTheApp->CallOnInit()) {
            status = wxTheApp->OnRun();
            wxTheApp->OnExit();
        }
    } catch (...) {
        wxTheApp->OnUnhandledException();
    }
    wxEntryCleanup();
    return status;
}

#endif

} // namespace

wxIMPLEMENT_APP_NO_MAIN(CSfpApp);

#if defined(__WXMSW__)

// A Windows program always has its desktop; the run-time library has split the command
// line into __argc and __argv already.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR, int show)
{
    if (const std::optional<int> answered = AnswerInformation(__argc, __argv)) return *answered;
    return wxEntry(instance, previous, nullptr, show);
}

#else

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = AnswerInformation(argc, argv)) return *answered;
    return RunPanel(argc, argv);
}

#endif
