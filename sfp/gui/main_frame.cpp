#include "main_frame.h"

#include "about_dlg.h"
#include "app.h"
#include "app/system_commands.h"
#include "base/string_table.h"
#include "base/ui_services.h"
#include "bitmaps.h"
#include "instrument/install_layout.h"
#include "panel/pan1_obj.h"
#include "resource_ids.h"

#include <wx/accel.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/stdpaths.h>

wxIMPLEMENT_DYNAMIC_CLASS(CMainFrame, wxFrame);

namespace {

struct MenuItemDef {
    int id; // 0: separator
    const char* label;
};

struct MenuDef {
    const char* title;
    MenuItemDef items[5];
};

// Menu 102.
constexpr MenuDef kMainMenu[] = {
    {"&System",
     {{ID_AUTO_UPDATE, "&Auto Update"},
      {ID_RESET, "&Reset"},
      {ID_SELF_TEST, "Self &Test"},
      {0, nullptr},
      {ID_APP_EXIT, "&Exit"}}},
    {"&Help",
     {{ID_HELP_CONTENTS, "&Help Contents"},
      {0, nullptr},
      {ID_ABOUT, "&About..."},
      {-1, nullptr},
      {-1, nullptr}}},
};

wxMenuBar* CreateMainMenu()
{
    auto* bar = new wxMenuBar();
    for (const MenuDef& def : kMainMenu) {
        auto* menu = new wxMenu();
        for (const MenuItemDef& item : def.items) {
            if (item.id < 0) break;
            if (item.id == 0) {
                menu->AppendSeparator();
            } else if (item.id == ID_AUTO_UPDATE) {
                menu->AppendCheckItem(WxIdOf(item.id),
                                      item.label); // the one item with a check mark
            } else {
                menu->Append(WxIdOf(item.id), item.label);
            }
        }
        bar->Append(menu, def.title);
    }
    return bar;
}

} // namespace

wxPoint CMainFrame::CentredPosition(const wxSize& desktop)
{
    return wxPoint((desktop.GetWidth() - kMainFrameWidth) / 2,
                   (desktop.GetHeight() - kMainFrameHeight) / 2);
}

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(LoadSfpString(IDS_MAIN_TITLE)),
              CentredPosition(wxGetDisplaySize()), wxSize(kMainFrameWidth, kMainFrameHeight),
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      m_timer(this, kTimerId)
{
    // No sizing border and no maximise box: the operator cannot change the size.
    SetSizeHints(GetSize(), GetSize());
    SetMenuBar(CreateMainMenu());
    SetIcon(LoadSfpIcon());
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this, kTimerId);
    Bind(wxEVT_MENU, &CMainFrame::OnAutoUpdate, this, WxIdOf(ID_AUTO_UPDATE));
    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, WxIdOf(ID_APP_EXIT));
    Bind(wxEVT_MENU, &CMainFrame::OnReset, this, WxIdOf(ID_RESET));
    Bind(wxEVT_MENU, &CMainFrame::OnSelfTest, this, WxIdOf(ID_SELF_TEST));
    Bind(wxEVT_MENU, &CMainFrame::OnHelpContents, this, WxIdOf(ID_HELP_CONTENTS));
    Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, WxIdOf(ID_ABOUT));
    Bind(wxEVT_MENU, &CMainFrame::OnShowMainPanel, this, WxIdOf(ID_SHOW_MAIN_PANEL));
    Bind(wxEVT_MENU, &CMainFrame::OnRefreshMainPanel, this, WxIdOf(ID_REFRESH_MAIN_PANEL));
    // F1 asks for help, as everywhere on the desktop. The key belongs to the window, not to
    // the menu item, so the item's text stays as it is; it works wherever the focus is in
    // the panel form, which passes the key on.
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, WxIdOf(ID_HELP_CONTENTS));
    SetAcceleratorTable(wxAcceleratorTable(1, &help));
}

CMainFrame::~CMainFrame()
{
    m_timer.Stop();
    PostNcDestroy();
}

void CMainFrame::PostNcDestroy()
{
    theApp().ReleaseAll();
    theApp().OnMainFrameGone(this);
}

void CMainFrame::StartUp()
{
    CSfpApp& app = theApp();
    Ui().BeginWaitCursor();
    app.ConnectInstrument();
    app.GetPanelList().AddTail(std::make_unique<CPan1Obj>(app));
    StartTimer1(kTimerPeriodMs);
    ShowMainPanel();
    Ui().EndWaitCursor();
    Show();
}

void CMainFrame::StopTimer1() { m_timer.Stop(); }

void CMainFrame::StartTimer1(int periodMs) { m_timer.Start(periodMs); }

void CMainFrame::ShowMainPanel()
{
    CSfpApp& app = theApp();
    CPanel* panel = FindMainPanel(theApp());
    app.CloseCurrentPanel();
    if (panel != nullptr) panel->CreateForm();
}

void CMainFrame::OnShowMainPanel(wxCommandEvent&) { ShowMainPanel(); }

void CMainFrame::OnRefreshMainPanel(wxCommandEvent&) { RefreshMainPanel(theApp()); }

void CMainFrame::OnReset(wxCommandEvent& event)
{
    ResetCommand(theApp(), [&] { OnAutoUpdate(event); });
}

void CMainFrame::OnSelfTest(wxCommandEvent&) { SelfTestCommand(theApp()); }

wxString CMainFrame::HelpFilePath()
{
    // An installation keeps the guide in its data folder; a build tree (or a program
    // copied with its guide) has it beside the program.
    const wxString installed = wxString::FromUTF8(InstalledHelpFile(ProgramFolder()));
    if (!installed.empty() && wxFileName::FileExists(installed)) return installed;
    wxFileName path(wxStandardPaths::Get().GetExecutablePath());
    path.SetFullName("mtq2718.hlp");
    return path.GetFullPath();
}

void CMainFrame::OnHelpContents(wxCommandEvent&)
{
    if (!m_pHelp) {
        // The guide is a zip archive under the name the program has always used; wx does
        // not know ".hlp" as an archive, so the book is named inside it explicitly.
        static bool s_bArchiveHandler = false;
        if (!s_bArchiveHandler) {
            wxFileSystem::AddHandler(new wxArchiveFSHandler);
            s_bArchiveHandler = true;
        }
        auto help = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
        bool opened = false;
        {
            // A missing or unreadable book is told once, in the program's own box; the
            // toolkit's log box would come on top of it. An archive that is not the guide
            // "opens" as an empty book: that counts as unreadable too.
            wxLogNull quiet;
            opened = wxFileName::IsFileReadable(m_strHelpFile) &&
                     help->AddBook(wxFileSystem::FileNameToURL(wxFileName(m_strHelpFile)) +
                                   "#zip:mtq2718.hhp") &&
                     !help->GetHelpData()->GetContentsArray().empty();
        }
        if (!opened) {
            // No viewer was shown yet; the controller goes, and the next try starts afresh.
            Ui().MessageBox("Cannot open the help file " + m_strHelpFile.utf8_string() + ".");
            return;
        }
        m_pHelp = std::move(help);
    }
    m_pHelp->DisplayContents();
    // Escape closes the guide's window, as it closes the program's other windows. The
    // viewer makes a new window after each close, so the key is bound to whichever is up.
    if (wxWindow* frame = m_pHelp->GetFrame()) {
        frame->Unbind(wxEVT_CHAR_HOOK, &CMainFrame::OnHelpKey, this);
        frame->Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnHelpKey, this);
    }
}

void CMainFrame::OnHelpKey(wxKeyEvent& event)
{
    wxWindow* frame = m_pHelp ? m_pHelp->GetFrame() : nullptr;
    if (event.GetKeyCode() == WXK_ESCAPE && frame != nullptr) {
        frame->Close();
        return;
    }
    event.Skip();
}

void CMainFrame::OnAbout(wxCommandEvent&)
{
    CAboutDlg about(this);
    about.ShowModal();
}

void CMainFrame::OnTimer(wxTimerEvent& event)
{
    // A tick that arrives while the previous one is still being handled (a message box
    // inside a reading runs its own loop) is dropped.
    if (m_bInTimer) return;
    m_bInTimer = true;
    theApp().GetPanelList().ForEach([](CPanel& panel) { panel.OnTimerTick(); });
    event.Skip();
    m_bInTimer = false;
}

void CMainFrame::OnAutoUpdate(wxCommandEvent&)
{
    CSfpApp& app = theApp();
    app.ToggleAutoUpdate();
    GetMenuBar()->Check(WxIdOf(ID_AUTO_UPDATE), app.IsAutoUpdate());
}

void CMainFrame::OnExit(wxCommandEvent&) { Destroy(); }
