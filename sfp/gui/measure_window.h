// The measurements window: a modeless window beside the panel with the last reading's
// measurements, their statistics over the readings since the operator reset them, and the
// cursor readouts, each a table a screen reader walks cell by cell. It follows every
// reading (Auto Update too) without taking the focus from the panel, and closes with
// Escape. What it shows comes from the core's CMeasureSheet; this window only moves the
// texts into its controls.
#pragma once

#include "measure_view/measure_sheet.h"

#include <wx/dialog.h>
#include <wx/weakref.h>

#include <cstdint>

class CPan1FormLogic;
class CXYDisplay;
class wxCheckBox;
class wxChoice;
class wxDataViewListCtrl;
class wxNotebook;

/// @brief The modeless measurements window; it deletes itself when closed.
class CMeasureWindow : public wxDialog {
public:
    /// The pages of the window, in their order.
    enum EPage { PAGE_VALUES, PAGE_STATISTICS, PAGE_CURSORS, PAGE_COUNT };

    /// Created hidden; Open shows it beside owner without taking the focus.
    CMeasureWindow(wxWindow* owner, CXYDisplay& display, const CPan1FormLogic& logic);
    ~CMeasureWindow() override;

    /// Shows the window beside its owner's top-level window (right of it where the desktop
    /// has room, else left) without taking the focus, measured on the last reading.
    void Open();
    /// A reading was taken (or tried): measures the last reading when it is a new one.
    void ReadingTaken();

    /// The form goes (or the window closes): the window lets go of its display and logic.
    void Detach();

    /// The window's commands.
    void ResetStatistics();
    void CopyTable();
    void SaveCsv();
    /// The "show levels" choice, as its check box sets it.
    void ShowLevels(bool show);

    const CMeasureSheet& Sheet() const { return m_sheet; }
    /// The table of a page as the window shows it (brought up to date first: only the page
    /// in view follows each reading).
    CTextGrid Shown(EPage page);
    EPage CurrentPage() const;

private:
    void CreateControls();
    /// Measures the last reading again (a new gate, the cursors moved) or for the first
    /// time (it counts in the statistics then).
    void Measure();
    void ShowSheet();
    /// Puts the page's texts into its table.
    void ShowPage(EPage page);
    void KeepFocus();
    void OnCharHook(wxKeyEvent& event);
    /// A zoom, a pan or a cursor moved: the readout follows, and so do the measurements
    /// whose gate moved.
    void OnViewChanged(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    CXYDisplay* m_pDisplay;         // null once the form has gone
    const CPan1FormLogic* m_pLogic; // likewise
    CMeasureSheet m_sheet;
    wxChoice* m_pGate = nullptr;
    wxCheckBox* m_pShowLevels = nullptr;
    wxNotebook* m_pPages = nullptr;
    wxDataViewListCtrl* m_pTables[PAGE_COUNT] = {};
    wxString m_strLastDir;             // where the last CSV went, offered again for the next
    wxWeakRef<wxWindow> m_pKeepFocus;  // the panel's control that keeps the focus
    CMeasureSheet::CGateSpans m_spans; // where the gates lay at the last measurement
    std::uint64_t m_nCounted = 0;      // the serial of the last reading the statistics counted
};
