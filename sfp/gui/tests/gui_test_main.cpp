// main() of the GUI tests: wx is initialised with the program's own application object,
// without running its start-up, so each test starts the windows it needs.
#include "app.h"
#include "gui_test_util.h"
#include "instrument/connection.h"
#include "main_frame.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/time.h>
#include <wx/utils.h>

namespace {

void AssertToGtest(const wxString& file, int line, const wxString& func, const wxString& cond,
                   const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " "
        << msg.utf8_string();
}

} // namespace

void PumpEvents()
{
    for (int i = 0; i < 5; ++i) {
        wxYield();
        wxTheApp->ProcessIdle();
    }
}

bool PumpEventsUntil(const std::function<bool()>& done)
{
    const wxLongLong until = wxGetLocalTimeMillis() + 5000;
    while (!done()) {
        if (wxGetLocalTimeMillis() > until) return false;
        PumpEvents();
        wxMilliSleep(10);
    }
    return true;
}

CMainFrame* StartEmulatedProgram()
{
    wxSetEnv(kVisaLibraryVariable, "/nonexistent/libvisa.so");
    wxTEST_DIALOG(theApp().InitInstance(),
                  CExpectMessage("Could not find VISA.DLL.  Creating non live panel."));
    return theApp().GetMainFrame();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // ctest lists the tests at build time, where there is no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    wxApp::SetInstance(new CSfpApp());
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot initialise wxWidgets (is there a display?)\n");
        return 2;
    }
    wxSetAssertHandler(AssertToGtest);
    // With the GUI log target any wxLogError would become a real modal box and hang.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // An active loop for wxYield and modal dialogs; the program's own start-up
    // (OnInit) is not run here: each test starts what it needs.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    const int result = RUN_ALL_TESTS();
    for (wxWindow* w : wxTopLevelWindows)
        w->Destroy();
    PumpEvents();
    wxEntryCleanup();
    return result;
}
