#include "app/report_error.h"

#include "app/string_table.h"
#include "app/ui_services.h"

#include <string>

namespace {

// The format of string 9 with the instrument's text in place of its "%s"; the text is
// never taken as a format itself, and is kept whole whatever its length.
std::string Compose(const std::string& format, const char* text)
{
    std::string out = format;
    const std::size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, text != nullptr ? text : "");
    return out;
}

} // namespace

void ReportInstrumentError(CSfpAppState& app, ViStatus status)
{
    CInstrument* instrument = app.GetInstrument();
    app.StopTimer();
    const std::string format = LoadSfpString(IDS_INSTR_REPORTS_ERROR);
    if (instrument == nullptr) {
        // Nothing to ask; the report cannot name the error.
    } else if (status == SFP_INSTR_ERROR) {
        std::string text = instrument->GetErrorText();
        std::int32_t errorNumber = 1;
        for (int shown = 0; errorNumber != 0 && shown < kMaxReportedErrors; ++shown) {
            const std::string message = Compose(format, text.c_str());
            Ui().Beep();
            Ui().MessageBox(message);
            const char* next = instrument->NextError(&errorNumber);
            text = next != nullptr ? next : "";
        }
    } else if (status == VI_ERROR_TMO) {
        Ui().MessageBox(LoadSfpString(IDS_TIME_OUT));
    } else {
        const char* text = instrument->ErrorMessage(status);
        if (text != nullptr) Ui().MessageBox(text);
    }
    app.StartTimer();
}
