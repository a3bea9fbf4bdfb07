/*
 * Runs the System menu commands against the one instrument through RunInstrumentOperation, then
 * refreshes the main panel, found by name in the panel list, whether or not the operation failed.
 */
#include "app/system_commands.h"

#include "app/app_state.h"
#include "base/string_table.h"
#include "base/ui_services.h"
#include "instrument/report_error.h"

#include <cstdint>
#include <string>

CPanel* FindMainPanel(CSfpAppState& app)
{
    return app.GetPanelList().FindPanel(LoadSfpString(IDS_MAIN_PANEL));
}

void RefreshMainPanel(CSfpAppState& app)
{
    if (CPanel* panel = FindMainPanel(app)) panel->RefreshSettings();
}

void ResetCommand(CSfpAppState& app, const std::function<void()>& autoUpdateCommand)
{
    if (app.IsAutoUpdate() && autoUpdateCommand) autoUpdateCommand();
    // RunInstrumentOperation is handed the possibly null instrument and runs the callable on it.
    RunInstrumentOperation(app.GetInstrument(),
                           [](CInstrument& instrument) { instrument.Reset(); });
    RefreshMainPanel(app);
}

void SelfTestCommand(CSfpAppState& app)
{
    RunInstrumentOperation(
        app.GetInstrument(),
        [](CInstrument& instrument) {
            Ui().BeginWaitCursor();
            std::int32_t result = 0;
            // The text belongs to the instrument until its next operation: copied at once.
            const std::string text = instrument.SelfTest(&result);
            Ui().EndWaitCursor();
            Ui().MessageBox(text);
        },
        [] { Ui().EndWaitCursor(); });
    RefreshMainPanel(app);
}
