// A CUiServices that records every call in order, for tests of what the operator sees.
#pragma once

#include "base/ui_services.h"

#include <string>
#include <vector>

class CRecordingUi : public CUiServices {
public:
    CRecordingUi();           // installs itself
    ~CRecordingUi() override; // puts the previous services back

    void MessageBox(const std::string& text) override;
    void Diagnostic(const std::string& line) override;
    void Beep() override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void StopTimer() override;
    void StartTimer(int periodMs) override;
    ColorRef GetSysColor(SysColor which) override;
    int ChooseInstrument(const std::vector<std::string>& names) override;

    /// Every call as one line, e.g. "box:Time Out !", "beep", "timer:stop", "timer:300".
    std::vector<std::string> events;
    /// Only the message box texts.
    std::vector<std::string> Boxes() const;
    /// Message boxes and diagnostic lines in the order they came: "box:<text>",
    /// "line:<text>". Diagnostic lines appear only here, not among the events.
    std::vector<std::string> transcript;

    ColorRef shadow = MakeRgb(128, 128, 128);
    ColorRef highlight = MakeRgb(255, 255, 255);
    ColorRef face = MakeRgb(192, 192, 192);
    int choice = -1;
    std::vector<std::string> offeredNames;

private:
    CUiServices* m_pPrevious;
};
