#include "app.h"

#include "accessibility.h"
#include "base/command_line.h"
#include "base/string_table.h"
#include "instrument/driver_trace.h"
#include "main_frame.h"
#include "toolkit_style.h"
#include "wx_ui_services.h"

#include <string>
#include <vector>

CSfpApp& theApp() { return *static_cast<CSfpApp*>(wxTheApp); }

CSfpApp::CSfpApp() : m_pUi(std::make_unique<CWxUiServices>(*this))
{
    InstallUiServices(m_pUi.get());
    // Whatever box the toolkit itself raises is captioned with the program's title.
    SetAppDisplayName(wxString::FromUTF8(LoadSfpString(IDS_APP_TITLE)));
}

CSfpApp::~CSfpApp()
{
    // The instrument and panels go before the services they might still use.
    ReleaseAll();
    InstallUiServices(nullptr);
}

bool CSfpApp::OnInit()
{
    // The switches may stand anywhere in the text after the program name; wx's own
    // command-line parsing would reject "/a name" and friends, so it is not used. The
    // trace's file name is taken out first: it is not a place for switches.
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i].utf8_string());
    const CTraceSwitch trace = TakeTraceSwitch(arguments);
    std::string text;
    for (const std::string& argument : trace.others) {
        if (!text.empty()) text += ' ';
        text += argument;
    }
    SetCommandLine(text);
    StartRequestedDriverTrace(trace.path);
    return InitInstance();
}

bool CSfpApp::InitInstance()
{
    SetDialogBkColor(GetStdColor(STD_LIGHT_GREY), GetStdColor(STD_BLACK));
    ApplyCompactControlStyle();
    m_pMainFrame = new CMainFrame();
    InstallAccessibility(); // the toolkit's window type exists from the first window on
    SetTopWindow(m_pMainFrame);
    m_pMainFrame->StartUp();
    return true;
}
