// The application object: the program-wide state on top of wxWidgets' application.
#pragma once

#include "app/app_state.h"

#include <wx/app.h>

#include <memory>

class CMainFrame;
class CWxUiServices;

/// @brief The one application object; owns the instrument and the panels for the run.
class CSfpApp : public wxApp, public CSfpAppState {
public:
    CSfpApp();
    ~CSfpApp() override;

    bool OnInit() override;
    /// The start-up: dialog colours, the hidden main frame, its StartUp. Never fails.
    bool InitInstance();

    /// The main frame while it exists.
    CMainFrame* GetMainFrame() const { return m_pMainFrame; }
    /// Called by the main frame as the last step of its destruction.
    void OnMainFrameGone(const CMainFrame* frame)
    {
        if (frame == m_pMainFrame) m_pMainFrame = nullptr;
    }

private:
    CMainFrame* m_pMainFrame = nullptr; // owned by wx: it deletes itself
    std::unique_ptr<CWxUiServices> m_pUi;
};

/// The application object (wx creates it at start-up).
CSfpApp& theApp();
