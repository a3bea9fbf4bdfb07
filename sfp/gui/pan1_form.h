// The digitizer's front panel: a child window that fills the main window's client area,
// with the instrument's place (resource name, slot, lamp), the settings, the channel
// choice and the waveform display.
#pragma once

#include "panel/pan1_form_logic.h"
#include "panel/sfp_object.h"

#include <wx/panel.h>

#include <memory>
#include <string>
#include <vector>

class CPan1Obj;
class CSfpApp;
class CXYDisplay;
class CColorLabel;
class CStatusLed;
class CBitmapCtrl;
class CDisplayMenu;
class wxFrame;

/// @brief The main panel form on template 103; it deletes itself with its window.
class CPan1Form : public wxPanel, public CPanelForm {
public:
    CPan1Form(wxFrame* parent, CPan1Obj* owner, CSfpApp& app);
    ~CPan1Form() override;

    // CPanelForm
    void DestroyWindow() override;
    void RefreshSettings() override;
    void TakeReading() override;

    /// Writes every control from its field / reads every control into its field, in the
    /// order of the exchange table.
    void ExchangeToControls();
    void ExchangeFromControls();

    /// The Enter and Escape keys (the dialog's OK and Cancel actions).
    void OnOK();
    void OnCancel();

    CPan1FormLogic& Logic() { return m_logic; }
    CXYDisplay& Display() { return *m_display; }
    /// The display's context menu (copy and save of picture and reading).
    CDisplayMenu& DisplayMenu() { return *m_pDisplayMenu; }
    CColorLabel& SlotLabel() { return *m_lblSlot; }
    CColorLabel& ResourceLabel() { return *m_lblResource; }
    CColorLabel& TitleLabel() { return *m_lblTitle; }
    CStatusLed* StatusLed() const { return m_pStatusLed; }
    ColorRef GetIndicatorColor() const { return m_crIndicator; }

private:
    void InitDialog();
    /// Resizes the main window so that its client area holds exactly the form.
    void FitMainWindow();
    void CreateControls();
    /// Names, roles and the display's action for screen readers.
    void DescribeForAssistiveTools();
    void OnPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);
    int FocusedId() const;
    /// The 50 % crossings of the last reading's channels, in samples: a time cursor's snap.
    std::vector<double> ReadingCrossings() const;

    struct ExchangeRow;
    std::vector<ExchangeRow> ExchangeTable();

    CSfpApp& m_app;
    CPan1FormLogic m_logic;
    CXYDisplay* m_display = nullptr;
    CColorLabel* m_lblSlot = nullptr;
    CColorLabel* m_lblResource = nullptr;
    CColorLabel* m_lblBand = nullptr;
    CColorLabel* m_lblTitle = nullptr;
    CPan1Obj* m_pOwner;
    CStatusLed* m_pStatusLed = nullptr; // the window owns it (a child), as do the two below
    ColorRef m_crIndicator = 0;
    CBitmapCtrl* m_pLogo = nullptr;
    CBitmapCtrl* m_pEmblem = nullptr;
    wxRect m_rcWorkArea; // hidden frame 1012
    std::unique_ptr<CDisplayMenu> m_pDisplayMenu;
};
