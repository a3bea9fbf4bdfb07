// The one way the toolkit-free core reaches the screen. The wx layer installs its
// implementation at start-up; tests install a recorder.
#pragma once

#include "base/colors.h"

#include <string>
#include <vector>

/// Timer 1 of the main window drives Auto Update.
constexpr int kTimerId = 1;
constexpr int kTimerPeriodMs = 300;

/// System colours the core asks for.
enum class SysColor { ButtonShadow, ButtonHighlight, ButtonFace };

class CPanelForm;
class CPan1Obj;

/// @brief Screen services the core needs: message boxes, diagnostic lines, sound, cursor,
/// timer 1, colours.
class CUiServices {
public:
    virtual ~CUiServices() = default;

    /// A modal message box with the OK button only and the application title as caption.
    virtual void MessageBox(const std::string& text) = 0;
    /// One line for whoever reads the program's standard error: why a step failed, in the
    /// detail a box does not give (file names, loader reasons, statuses). Never a box; the
    /// text may hold an instrument's or a library's bytes, shown literally.
    virtual void Diagnostic(const std::string& line) = 0;
    /// The default system sound.
    virtual void Beep() = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    /// Stop / (re)start timer 1 of the main window.
    virtual void StopTimer() = 0;
    virtual void StartTimer(int periodMs) = 0;
    virtual ColorRef GetSysColor(SysColor which) = 0;
    /// The instrument choice: returns the index into names, or -1 when cancelled.
    virtual int ChooseInstrument(const std::vector<std::string>& names) = 0;
    /// Creates the main panel's form as a child of the main window; null when it cannot
    /// be created (or, as here, on a surface that shows no forms).
    virtual CPanelForm* CreatePan1Form(CPan1Obj& owner);
};

/// The classic grey 3-D scheme's colours, for surfaces that have no system colours of their
/// own (the silent default, a console).
ColorRef ClassicSysColor(SysColor which);

/// The installed services; a silent default until something is installed.
CUiServices& Ui();
/// Installs services (null puts the silent default back); returns the previous ones.
CUiServices* InstallUiServices(CUiServices* services);
