// The System menu's instrument commands, Reset and Self Test, free of any toolkit: the main
// frame only routes its menu commands here.
#pragma once

#include <functional>

class CSfpAppState;
class CPanel;

/// The panel named "Main Panel" in the application's panel list, or null.
CPanel* FindMainPanel(CSfpAppState& app);
/// The main panel shows the settings the instrument has now (nothing without a panel).
void RefreshMainPanel(CSfpAppState& app);

/// System > Reset. Readings stop first, so that none runs against a half-reset instrument:
/// while Auto Update is on, autoUpdateCommand (the frame's own Auto Update command, which
/// also takes its check mark away) is run. Then the instrument's Reset, a failure
/// reported; then the main panel is refreshed in any case.
void ResetCommand(CSfpAppState& app, const std::function<void()>& autoUpdateCommand);

/// System > Self Test. The wait cursor while the instrument tests itself, then its text in
/// a message box (the result number is not used); a failure is reported once the cursor
/// is back. Then the main panel is refreshed in any case. Auto Update stays as it is.
void SelfTestCommand(CSfpAppState& app);
