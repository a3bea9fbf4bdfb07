#include "instrument/report_error.h"

#include "base/string_table.h"
#include "base/ui_services.h"

#include <string>

void ReportInstrumentError(CInstrument* instrument, ViStatus status)
{
    Ui().StopTimer();
    if (instrument == nullptr) {
        // Nothing to ask; the report cannot name the error.
    } else if (status == SFP_INSTR_ERROR) {
        std::string text = instrument->GetErrorText();
        std::int32_t errorNumber = 1;
        for (int shown = 0; errorNumber != 0 && shown < kMaxReportedErrors; ++shown) {
            // The instrument's text in place of the format's "%s", never read as a format.
            const std::string message = FormatSfpString(IDS_INSTR_REPORTS_ERROR, {text});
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
    Ui().StartTimer(kTimerPeriodMs);
}
