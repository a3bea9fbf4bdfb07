// The program's one top-level window: menu, timer 1, host of the panel form.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <memory>

class wxHtmlHelpController;

/// The main window's outer size at creation.
constexpr int kMainFrameWidth = 402;
constexpr int kMainFrameHeight = 404;

/// @brief The main frame: turns menu commands and timer ticks into panel operations.
class CMainFrame : public wxFrame {
public:
    CMainFrame();
    ~CMainFrame() override;

    /// Connection, timer 1 and the main panel, then the window is shown. Called once.
    void StartUp();

    void StopTimer1();
    void StartTimer1(int periodMs);
    const wxTimer& GetTimer() const { return m_timer; }
    wxTimer& GetTimer() { return m_timer; }

    /// Where a window of the designed size is centred on a desktop of the given size.
    static wxPoint CentredPosition(const wxSize& desktop);
    /// The operator's guide: in the installation's data folder, else next to the program.
    static wxString HelpFilePath();
    /// The guide Help Contents opens (HelpFilePath() unless changed, as tests do).
    const wxString& GetHelpFile() const { return m_strHelpFile; }
    void SetHelpFile(const wxString& path) { m_strHelpFile = path; }
    /// The help viewer, once Help Contents has opened it.
    wxHtmlHelpController* GetHelp() const { return m_pHelp.get(); }

private:
    void OnTimer(wxTimerEvent& event);
    void OnAutoUpdate(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnSelfTest(wxCommandEvent& event);
    void OnHelpContents(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnHelpKey(wxKeyEvent& event);
    void OnShowMainPanel(wxCommandEvent& event);
    void OnRefreshMainPanel(wxCommandEvent& event);
    void ShowMainPanel();
    /// The last step of the window's destruction: the application lets go of the
    /// panels, then of the instrument.
    void PostNcDestroy();

    bool m_bInTimer = false;
    wxTimer m_timer;
    std::unique_ptr<wxHtmlHelpController> m_pHelp;
    wxString m_strHelpFile = HelpFilePath();

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CMainFrame);
};
