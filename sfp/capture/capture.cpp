#include "capture.h"

#include "app/app_state.h"
#include "console_ui.h"
#include "export/replacing_file.h"
#include "instrument/driver_trace.h"
#include "panel/pan1_form_logic.h"
#include "panel/pan1_obj.h"
#include "panel/units.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

// Where the CSV goes: standard output as it comes, or a file that takes its name only
// once every reading is in it.
class COutput {
public:
    bool Open(const std::string& target, std::FILE* standardOutput,
              CReplacingFile::KeepWaiting keepWaiting)
    {
        m_strTarget = target;
        if (target == "-") {
            m_pStdout = standardOutput;
            return true;
        }
        return m_file.Open(target, std::move(keepWaiting));
    }
    bool Write(std::string_view text)
    {
        if (m_pStdout == nullptr) return m_file.Write(text);
        return std::fwrite(text.data(), 1, text.size(), m_pStdout) == text.size() &&
               std::fflush(m_pStdout) == 0;
    }
    bool Finish()
    {
        if (m_pStdout == nullptr) return m_file.Commit();
        return std::fflush(m_pStdout) == 0 && std::ferror(m_pStdout) == 0;
    }
    std::string Problem() const
    {
        const std::string what =
            m_pStdout != nullptr ? std::string("standard output") : m_strTarget;
        return "could not write " + what +
               (m_file.Error().empty() ? std::string() : ": " + m_file.Error());
    }

private:
    std::string m_strTarget;
    std::FILE* m_pStdout = nullptr;
    CReplacingFile m_file; // abandoned (no file left) unless committed
};

// The screen services are ui's for exactly as long as the run.
class CInstalledUi {
public:
    explicit CInstalledUi(CUiServices& ui) : m_pPrevious(InstallUiServices(&ui)) {}
    ~CInstalledUi() { InstallUiServices(m_pPrevious); }
    CInstalledUi(const CInstalledUi&) = delete;
    CInstalledUi& operator=(const CInstalledUi&) = delete;

private:
    CUiServices* m_pPrevious;
};

// Waits until t, looking at stop now and then. False when stop was set.
bool WaitUntil(std::chrono::steady_clock::time_point t, const std::atomic<bool>& stop)
{
    for (;;) {
        if (stop.load()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= t) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(t - now, std::chrono::milliseconds(50)));
    }
}

// The value a setting's text stands for: a count, or a unit text of kind.
double ValueOf(const std::string& text, int kind)
{
    return kind < 0 ? ParseLeadingDouble(text.c_str()) : ParseUnitValue(text.c_str(), kind);
}

// The panel shows six significant digits: a read-back within them is what was asked for.
bool SameValue(double asked, double got)
{
    return std::fabs(asked - got) <= 1e-5 * std::max(std::fabs(asked), std::fabs(got));
}

} // namespace

int RunCapture(const CCaptureOptions& options, CConsoleUi& ui, std::FILE* standardOutput,
               const std::atomic<bool>& stop)
{
    CInstalledUi installed(ui);
    // A FIFO is waited on as the shell's "> fifo" would be, until a program reads it, and
    // so is a reader that is slow to take the readings; a signal ends the wait as it ends
    // the run. The operator is told once what the program waits for.
    bool waitTold = false;
    const auto keepWaiting = [&]() {
        if (!waitTold) ui.MessageBox("waiting for a program to read " + options.output);
        waitTold = true;
        return !stop.load();
    };
    COutput out;
    const auto outputFailed = [&]() {
        if (stop.load()) {
            ui.MessageBox("interrupted");
            return CAPTURE_INTERRUPTED;
        }
        ui.MessageBox(out.Problem());
        return CAPTURE_OUTPUT_FAILED;
    };
    // An output that cannot be written is found out before the instrument is touched.
    if (!out.Open(options.output, standardOutput, keepWaiting)) return outputFailed();

    StartRequestedDriverTrace(options.trace);
    CSfpAppState app;
    app.SetCommandLine(CCommandLine::FromSwitches(options.resource ? &*options.resource : nullptr,
                                                  options.noIdentification, options.reset));
    app.ConnectInstrument();
    if (ui.ChoiceRefused()) return CAPTURE_NO_INSTRUMENT;
    if (app.GetInstrument() == nullptr ||
        (!app.GetInstrument()->IsLive() && !options.allowEmulated)) {
        ui.MessageBox("no instrument was reached (--allow-emulated takes the emulated instrument's "
                      "readings)");
        return CAPTURE_NO_INSTRUMENT;
    }

    const bool emulated = !app.GetInstrument()->IsLive();

    // The panel's own logic over the one instrument; its report of a failure is the
    // panel's, in lines on standard error. A failure whose report says nothing (the driver
    // has no text for the status) still gets one line.
    CPan1Obj panel(app);
    CPan1FormLogic form(app, panel);
    int messagesBefore = 0;
    const auto failed = [&]() {
        if (ui.Messages() == messagesBefore) {
            char status[16];
            std::snprintf(status, sizeof status, "0x%08X",
                          static_cast<unsigned>(app.GetInstrument()->GetStatus()));
            ui.MessageBox(std::string("the instrument operation failed with status ") + status);
        }
        return CAPTURE_INSTRUMENT_FAILED;
    };

    messagesBefore = ui.Messages();
    if (!form.ReadSettings()) return failed();
    struct Setting {
        const char* option;
        const std::optional<std::string>& text;
        std::string& field;
        int id;
        int kind; // of the text; -1 for a count
    };
    const std::optional<std::string> count =
        options.count ? std::optional<std::string>(CountText(*options.count)) : std::nullopt;
    const Setting settings[] = {
        {"--count", count, form.m_strCount, IDC_SAMPLE_COUNT, -1},
        {"--period", options.period, form.m_strPeriod, IDC_SAMPLE_PERIOD, UNIT_TIME},
        {"--range1", options.range1, form.m_strRange1, IDC_RANGE1, UNIT_VOLTAGE},
        {"--range2", options.range2, form.m_strRange2, IDC_RANGE2, UNIT_VOLTAGE},
    };
    if (emulated) {
        // Its readings are synthetic and its settings fixed: nothing given is applied.
        std::string given;
        for (const Setting& s : settings) {
            if (s.text) given += (given.empty() ? "" : ", ") + std::string(s.option);
        }
        ui.Note("the readings are the emulated instrument's; it ignores settings" +
                (given.empty() ? std::string() : " (" + given + " not applied)"));
    }
    for (const Setting& s : settings) {
        if (!s.text || emulated) continue;
        // A failure names the option that caused it.
        const std::string subject = s.option + (" \"" + *s.text + "\"");
        ui.SetSubject(subject);
        s.field = *s.text;
        if (!form.ApplyFocusedSetting([&s] { return s.id; })) return failed();
        ui.SetSubject("");
        // The field now holds what the instrument made of the text.
        if (!SameValue(ValueOf(*s.text, s.kind), ValueOf(s.field, s.kind)))
            ui.Note("the instrument coerced " + subject + " to " + s.field);
    }
    form.m_bCh1 = options.ch1 ? 1 : 0;
    form.m_bCh2 = options.ch2 ? 1 : 0;

    CNoReadingDisplay display;
    std::string block;
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::duration<double> interval(options.interval);
    for (std::int32_t k = 1; k <= options.readings; ++k) {
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     interval * (k - 1));
        if (!WaitUntil(due, stop)) {
            ui.MessageBox("interrupted");
            return CAPTURE_INTERRUPTED;
        }
        messagesBefore = ui.Messages();
        if (!form.TakeReading(display)) return failed();
        block.clear();
        if (options.readings > 1) {
            // Readings follow one another, each with its own comment block, a blank line
            // between them.
            if (k > 1) block += '\n';
            block += "# reading: " + std::to_string(k) + " of " + std::to_string(options.readings) +
                     "\n";
        }
        if (!form.LastReadingCsv(block)) return failed();
        if (!out.Write(block)) return outputFailed();
        if (options.readings > 1) ui.Progress(k, options.readings);
    }
    ui.EndProgress();
    if (!out.Finish()) return outputFailed();
    return CAPTURE_OK;
}
