#include "wx_ui_services.h"

#include "app.h"
#include "main_frame.h"
#include "string_table.h"

#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

void CWxUiServices::MessageBox(const std::string& text)
{
    // While the main window is still hidden (the connection sequence), boxes stand alone.
    wxWindow* parent = m_app.GetMainFrame();
    if (parent != nullptr && !parent->IsShown()) parent = nullptr;
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(LoadSfpString(IDS_APP_TITLE)),
                 wxOK | wxCENTRE, parent);
}

void CWxUiServices::Beep() { wxBell(); }

void CWxUiServices::BeginWaitCursor() { wxBeginBusyCursor(); }

void CWxUiServices::EndWaitCursor()
{
    if (wxIsBusy()) wxEndBusyCursor();
}

void CWxUiServices::StopTimer()
{
    if (CMainFrame* frame = m_app.GetMainFrame()) frame->StopTimer1();
}

void CWxUiServices::StartTimer(int periodMs)
{
    if (CMainFrame* frame = m_app.GetMainFrame()) frame->StartTimer1(periodMs);
}

ColorRef CWxUiServices::GetSysColor(SysColor which)
{
    wxSystemColour index = wxSYS_COLOUR_BTNFACE;
    switch (which) {
    case SysColor::ButtonShadow: index = wxSYS_COLOUR_BTNSHADOW; break;
    case SysColor::ButtonHighlight: index = wxSYS_COLOUR_BTNHIGHLIGHT; break;
    case SysColor::ButtonFace: index = wxSYS_COLOUR_BTNFACE; break;
    }
    const wxColour c = wxSystemSettings::GetColour(index);
    return MakeRgb(c.Red(), c.Green(), c.Blue());
}

int CWxUiServices::ChooseInstrument(const std::vector<std::string>&)
{
    // The program makes no instrument search yet, so there is never a choice to offer.
    return -1;
}
