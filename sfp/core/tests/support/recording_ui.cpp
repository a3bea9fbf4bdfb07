#include "support/recording_ui.h"

CRecordingUi::CRecordingUi() : m_pPrevious(InstallUiServices(this)) {}
CRecordingUi::~CRecordingUi() { InstallUiServices(m_pPrevious); }

void CRecordingUi::MessageBox(const std::string& text)
{
    events.push_back("box:" + text);
    transcript.push_back("box:" + text);
}
void CRecordingUi::Diagnostic(const std::string& line) { transcript.push_back("line:" + line); }
void CRecordingUi::Beep() { events.push_back("beep"); }
void CRecordingUi::BeginWaitCursor() { events.push_back("wait:begin"); }
void CRecordingUi::EndWaitCursor() { events.push_back("wait:end"); }
void CRecordingUi::StopTimer() { events.push_back("timer:stop"); }
void CRecordingUi::StartTimer(int periodMs)
{
    events.push_back("timer:" + std::to_string(periodMs));
}

ColorRef CRecordingUi::GetSysColor(SysColor which)
{
    events.push_back("syscolor");
    switch (which) {
    case SysColor::ButtonShadow:
        return shadow;
    case SysColor::ButtonHighlight:
        return highlight;
    case SysColor::ButtonFace:
        break;
    }
    return face;
}

int CRecordingUi::ChooseInstrument(const std::vector<std::string>& names)
{
    events.push_back("choose:" + std::to_string(names.size()));
    offeredNames = names;
    return choice;
}

std::vector<std::string> CRecordingUi::Boxes() const
{
    std::vector<std::string> out;
    for (const std::string& e : events) {
        if (e.rfind("box:", 0) == 0) out.push_back(e.substr(4));
    }
    return out;
}
