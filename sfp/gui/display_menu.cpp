#include "display_menu.h"

#include "base/string_table.h"
#include "base/ui_services.h"
#include "export/reading_csv.h"
#include "export/replacing_file.h"
#include "measure_window.h"
#include "panel/pan1_form_logic.h"
#include "resource_ids.h"
#include "xy_display.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <chrono>

namespace {

struct PopupItemDef {
    int id;
    unsigned textId;
    void (CDisplayMenu::*command)();
    bool bCheck = false;     // a check item (shows whether it is on)
    bool bSeparated = false; // a separator goes before it
};

constexpr PopupItemDef kItems[] = {
    {ID_COPY_PICTURE, IDS_COPY_PICTURE, &CDisplayMenu::CopyPicture},
    {ID_SAVE_PICTURE, IDS_SAVE_PICTURE, &CDisplayMenu::SavePicture},
    {ID_SAVE_READING, IDS_SAVE_READING, &CDisplayMenu::SaveReading},
    {ID_TIME_CURSORS, IDS_TIME_CURSORS, &CDisplayMenu::ToggleTimeCursors, true, true},
    {ID_VOLT_CURSORS, IDS_VOLT_CURSORS, &CDisplayMenu::ToggleVoltCursors, true},
    {ID_ZOOM_TO_FIT, IDS_ZOOM_TO_FIT, &CDisplayMenu::ZoomToFit},
    {ID_MEASUREMENTS, IDS_MEASUREMENTS, &CDisplayMenu::ToggleMeasurements, true, true},
};

wxString Text(unsigned id) { return wxString::FromUTF8(LoadSfpString(id)); }

// A menu item's text as a dialog caption: "Save &Picture..." is "Save Picture".
wxString Caption(unsigned textId)
{
    wxString caption = Text(textId);
    caption.Replace("&", "");
    caption.Replace("...", "");
    return caption;
}

// The clipboard carries bitmaps as PNG on some platforms, and Save Picture writes one.
void EnsurePngHandler()
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
}

} // namespace

CDisplayMenu::CDisplayMenu(wxWindow& form, CXYDisplay& display, CPan1FormLogic& logic)
    : m_form(form), m_display(display), m_logic(logic),
      m_presenter([this](wxMenu& menu, const wxPoint& where) { m_form.PopupMenu(&menu, where); })
{
    // The request comes from the display (right button, Menu key, Shift+F10) and travels
    // up to the form as a command event does.
    m_form.Bind(wxEVT_CONTEXT_MENU, &CDisplayMenu::OnContextMenu, this, m_display.GetId());
    for (const PopupItemDef& item : kItems) {
        const auto handler = [this, command = item.command](wxCommandEvent&) {
            (this->*command)();
        };
        m_form.Bind(wxEVT_MENU, handler, WxIdOf(item.id));
    }
}

CDisplayMenu::~CDisplayMenu()
{
    if (m_pMeasurements) {
        m_pMeasurements->Detach();
        m_pMeasurements->Destroy();
    }
}

void CDisplayMenu::OnContextMenu(wxContextMenuEvent& event)
{
    // From the keyboard there is no mouse position: the menu opens over the display.
    const wxPoint screen = event.GetPosition();
    const wxRect display = m_display.GetRect();
    Open(screen == wxDefaultPosition ? display.GetPosition() + display.GetSize() / 2
                                     : m_form.ScreenToClient(screen));
}

void CDisplayMenu::Open(const wxPoint& where)
{
    wxMenu menu;
    for (const PopupItemDef& item : kItems) {
        if (item.bSeparated) menu.AppendSeparator();
        menu.Append(WxIdOf(item.id), Text(item.textId), wxString(),
                    item.bCheck ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    menu.Enable(WxIdOf(ID_SAVE_READING), m_logic.HasReading());
    menu.Check(WxIdOf(ID_TIME_CURSORS), m_display.GetCursors().TimeOn());
    menu.Check(WxIdOf(ID_VOLT_CURSORS), m_display.GetCursors().VoltOn());
    menu.Enable(WxIdOf(ID_ZOOM_TO_FIT), m_display.GetView().IsZoomed());
    menu.Check(WxIdOf(ID_MEASUREMENTS), m_pMeasurements.get() != nullptr);
    m_presenter(menu, where);
}

void CDisplayMenu::ToggleTimeCursors()
{
    m_display.ShowTimeCursors(!m_display.GetCursors().TimeOn());
}

void CDisplayMenu::ToggleVoltCursors()
{
    m_display.ShowVoltCursors(!m_display.GetCursors().VoltOn());
}

void CDisplayMenu::ZoomToFit() { m_display.ZoomToFit(); }

void CDisplayMenu::CopyPicture()
{
    EnsurePngHandler();
    const wxBitmap picture = m_display.Picture();
    bool copied = false;
    if (wxTheClipboard->Open()) {
        copied = wxTheClipboard->SetData(new wxBitmapDataObject(picture)); // the clipboard owns it
        wxTheClipboard->Close();
        // Kept after the program ends where the desktop has a clipboard manager.
        if (copied) wxTheClipboard->Flush();
    }
    if (!copied) Ui().MessageBox(LoadSfpString(IDS_COPY_FAILED));
}

void CDisplayMenu::SavePicture()
{
    // What the operator sees now is saved, whatever the display shows by the time the
    // dialog closes (Auto Update may be on).
    const wxImage picture = m_display.Picture().ConvertToImage();
    const wxString path = AskPath(IDS_SAVE_PICTURE, IDS_PNG_FILES,
                                  DefaultFileName(std::chrono::system_clock::now(), ".png"));
    if (path.empty()) return;
    EnsurePngHandler();
    wxMemoryOutputStream png;
    bool encoded = false;
    {
        wxLogNull quiet; // a failure is told once, in the program's own box
        encoded = picture.SaveFile(png, wxBITMAP_TYPE_PNG);
    }
    if (!encoded) {
        Ui().MessageBox(
            FormatSfpString(IDS_SAVE_FAILED, {path.utf8_string(), LoadSfpString(IDS_PNG_FAILED)}));
        return;
    }
    const wxStreamBuffer& buffer = *png.GetOutputStreamBuffer();
    Save(path, std::string_view(static_cast<const char*>(buffer.GetBufferStart()),
                                buffer.GetBufferSize()));
}

void CDisplayMenu::SaveReading()
{
    // The text first: the period may have to be asked for, and the reading may change
    // while the dialog is up.
    std::string csv;
    if (!m_logic.LastReadingCsv(csv)) return;
    const wxString path = AskPath(IDS_SAVE_READING, IDS_CSV_FILES,
                                  DefaultFileName(m_logic.LastReading().Time(), ".csv"));
    if (path.empty()) return;
    Save(path, csv);
}

void CDisplayMenu::ToggleMeasurements()
{
    if (m_pMeasurements) {
        m_pMeasurements->Close();
        return;
    }
    auto* window = new CMeasureWindow(&m_form, m_display, m_logic);
    m_pMeasurements = window;
    window->Open();
}

void CDisplayMenu::ReadingTaken()
{
    if (m_pMeasurements) m_pMeasurements->ReadingTaken();
}

wxString CDisplayMenu::AskPath(unsigned commandTextId, unsigned filterId,
                               const std::string& defaultName)
{
    wxFileDialog dialog(&m_form, Caption(commandTextId), m_strLastDir,
                        wxString::FromUTF8(defaultName), Text(filterId),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return {};
    // GTK's dialog answers GetPath only once it has been on the screen; folder and name it
    // always has.
    wxString path = dialog.GetPath();
    if (path.empty()) path = wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath();
    m_strLastDir = wxFileName(path).GetPath();
    return path;
}

void CDisplayMenu::Save(const wxString& path, std::string_view data)
{
    std::string error;
    if (!SaveFileReplacing(path.utf8_string(), data, error)) {
        Ui().MessageBox(FormatSfpString(IDS_SAVE_FAILED, {path.utf8_string(), error}));
    }
}
