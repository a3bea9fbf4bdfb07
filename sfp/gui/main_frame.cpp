#include "main_frame.h"

#include "app.h"
#include "resource_ids.h"
#include "string_table.h"
#include "ui_services.h"

#include <wx/display.h>
#include <wx/menu.h>

wxIMPLEMENT_DYNAMIC_CLASS(CMainFrame, wxFrame);

namespace {

struct MenuItemDef {
    int id;          // 0: separator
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
    {"&Help", {{ID_HELP_CONTENTS, "&Help Contents"}, {0, nullptr}, {ID_ABOUT, "&About..."}, {-1, nullptr}, {-1, nullptr}}},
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
                menu->AppendCheckItem(WxIdOf(item.id), item.label);  // the one item with a check mark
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
    return wxPoint((desktop.GetWidth() - kMainFrameWidth) / 2, (desktop.GetHeight() - kMainFrameHeight) / 2);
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
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this, kTimerId);
    Bind(wxEVT_MENU, &CMainFrame::OnAutoUpdate, this, WxIdOf(ID_AUTO_UPDATE));
    Bind(wxEVT_MENU, &CMainFrame::OnExit, this, WxIdOf(ID_APP_EXIT));
    Bind(wxEVT_MENU, &CMainFrame::OnShowMainPanel, this, WxIdOf(ID_SHOW_MAIN_PANEL));
    Bind(wxEVT_MENU, &CMainFrame::OnRefreshMainPanel, this, WxIdOf(ID_REFRESH_MAIN_PANEL));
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
    CPanel* panel = app.GetPanelList().FindPanel(LoadSfpString(IDS_MAIN_PANEL));
    app.CloseCurrentPanel();
    if (panel != nullptr) panel->CreateForm();
}

void CMainFrame::OnShowMainPanel(wxCommandEvent&) { ShowMainPanel(); }

void CMainFrame::OnRefreshMainPanel(wxCommandEvent&)
{
    if (CPanel* panel = theApp().GetPanelList().FindPanel(LoadSfpString(IDS_MAIN_PANEL))) {
        panel->RefreshSettings();
    }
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
