// The core's screen services, provided by wxWidgets.
#pragma once

#include "base/ui_services.h"

class CSfpApp;

/// @brief CUiServices on wx: message boxes captioned with the application title,
/// diagnostic lines on standard error, the system sound, the busy cursor, timer 1 of the main frame
/// and the system colours.
class CWxUiServices final : public CUiServices {
public:
    explicit CWxUiServices(CSfpApp& app) : m_app(app) {}

    void MessageBox(const std::string& text) override;
    /// "mtq2718sfp: <line>" on standard error, the line's outside bytes shown literally.
    void Diagnostic(const std::string& line) override;
    void Beep() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void StopTimer() override;
    void StartTimer(int periodMs) override;
    ColorRef GetSysColor(SysColor which) override;
    int ChooseInstrument(const std::vector<std::string>& names) override;
    CPanelForm* CreatePan1Form(CPan1Obj& owner) override;

private:
    CSfpApp& m_app;
};
