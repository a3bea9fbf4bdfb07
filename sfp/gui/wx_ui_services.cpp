#include "wx_ui_services.h"

#include "app.h"
#include "base/literal_text.h"
#include "base/string_table.h"
#include "dc_canvas.h"
#include "dev_choice_dlg.h"
#include "main_frame.h"
#include "message_box.h"
#include "pan1_form.h"

#include <wx/settings.h>
#include <wx/utils.h>

#include <cstdio>

void CWxUiServices::MessageBox(const std::string& text)
{
    // While the main window is still hidden (the connection sequence), boxes stand alone.
    wxWindow* parent = m_app.GetMainFrame();
    if (parent != nullptr && !parent->IsShown()) parent = nullptr;
    // The program's own texts are UTF-8; an instrument's or a driver's inside them may be
    // Latin-1, and then the whole message is read so rather than shown empty.
    CSfpMessageBox box(parent, wxString::FromUTF8(LiteralTextUtf8(text)),
                       wxString::FromUTF8(LoadSfpString(IDS_APP_TITLE)),
                       CDcCanvas::ToWx(m_app.GetDialogBkColor()),
                       CDcCanvas::ToWx(m_app.GetDialogTextColor()));
    box.ShowModal();
}

void CWxUiServices::Diagnostic(const std::string& line)
{
    const std::string text = "mtq2718sfp: " + LiteralTextUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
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
    case SysColor::ButtonShadow:
        index = wxSYS_COLOUR_BTNSHADOW;
        break;
    case SysColor::ButtonHighlight:
        index = wxSYS_COLOUR_BTNHIGHLIGHT;
        break;
    case SysColor::ButtonFace:
        index = wxSYS_COLOUR_BTNFACE;
        break;
    }
    const wxColour c = wxSystemSettings::GetColour(index);
    return MakeRgb(c.Red(), c.Green(), c.Blue());
}

int CWxUiServices::ChooseInstrument(const std::vector<std::string>& names)
{
    CDevChoiceDlg dialog(m_app.GetMainFrame(), names);
    if (dialog.ShowModal() != wxID_OK) return -1;
    return dialog.GetChoiceIndex();
}

CPanelForm* CWxUiServices::CreatePan1Form(CPan1Obj& owner)
{
    CMainFrame* frame = m_app.GetMainFrame();
    if (frame == nullptr) return nullptr;
    return new CPan1Form(frame, &owner, m_app);
}
