// The display's context menu: its drawing to the clipboard or to a PNG file, the last
// reading as CSV, the cursors and the default zoom, and the measurements window. A
// right-click, the Menu key or Shift+F10 on the display opens it.
#pragma once

#include <wx/menu.h>
#include <wx/string.h>
#include <wx/weakref.h>

#include <functional>
#include <string>
#include <string_view>

class CMeasureWindow;
class CPan1FormLogic;
class CXYDisplay;
class wxContextMenuEvent;
class wxWindow;

/// @brief Builds and shows the display's context menu on the form and carries out its
/// commands. Failures are told in the program's message box; nothing half-written is left.
class CDisplayMenu {
public:
    /// Shows a menu at a point in form coordinates: the toolkit's pop-up menu, unless a
    /// test shows it otherwise.
    using Presenter = std::function<void(wxMenu& menu, const wxPoint& where)>;

    /// Binds itself to the form's events: the display's context-menu request and the
    /// menu's commands.
    CDisplayMenu(wxWindow& form, CXYDisplay& display, CPan1FormLogic& logic);
    /// The measurements window goes with the form.
    ~CDisplayMenu();

    void SetPresenter(Presenter presenter) { m_presenter = std::move(presenter); }
    /// Opens the menu at where (form coordinates). Save Reading is disabled before the
    /// first reading.
    void Open(const wxPoint& where);

    /// The commands.
    void CopyPicture();
    void SavePicture();
    void SaveReading();
    void ToggleTimeCursors();
    void ToggleVoltCursors();
    void ZoomToFit();

    /// Opens the measurements window beside the panel, or closes it when it is open.
    void ToggleMeasurements();

    /// After every reading the form takes: the measurements window follows it.
    void ReadingTaken();
    /// The measurements window while it is open, else null.
    CMeasureWindow* Measurements() const { return m_pMeasurements.get(); }

private:
    void OnContextMenu(wxContextMenuEvent& event);
    /// The platform's file dialog for a save; empty when the operator cancels.
    wxString AskPath(unsigned commandTextId, unsigned filterId, const std::string& defaultName);
    /// Writes data under path, or tells the operator why it could not.
    void Save(const wxString& path, std::string_view data);

    wxWindow& m_form;
    CXYDisplay& m_display;
    CPan1FormLogic& m_logic;
    Presenter m_presenter;
    wxString m_strLastDir; // where the last save went, offered again for the next
    wxWeakRef<CMeasureWindow> m_pMeasurements; // null once the window is closed
};
