#include "base/ui_services.h"

CPanelForm* CUiServices::CreatePan1Form(CPan1Obj&) { return nullptr; }

ColorRef ClassicSysColor(SysColor which)
{
    switch (which) {
    case SysColor::ButtonShadow:
        return MakeRgb(128, 128, 128);
    case SysColor::ButtonHighlight:
        return MakeRgb(255, 255, 255);
    case SysColor::ButtonFace:
        break;
    }
    return MakeRgb(192, 192, 192);
}

namespace {

// Used until the program (or a test) installs its own services: shows nothing, and
// answers colour queries with the classic defaults of a grey 3-D scheme.
class CSilentUiServices final : public CUiServices {
public:
    void MessageBox(const std::string&) override {}
    void Diagnostic(const std::string&) override {}
    void Beep() override {}
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void StopTimer() override {}
    void StartTimer(int) override {}
    ColorRef GetSysColor(SysColor which) override { return ClassicSysColor(which); }
    int ChooseInstrument(const std::vector<std::string>&) override { return -1; }
};

CSilentUiServices g_silent;
CUiServices* g_pServices = &g_silent;

} // namespace

CUiServices& Ui() { return *g_pServices; }

CUiServices* InstallUiServices(CUiServices* services)
{
    CUiServices* previous = g_pServices == &g_silent ? nullptr : g_pServices;
    g_pServices = services != nullptr ? services : &g_silent;
    return previous;
}
