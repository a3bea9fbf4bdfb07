// The program-wide state: the one instrument, the panels, Auto Update and the facts of
// the connection that the panel form shows. The wx application object derives from it.
#pragma once

#include "base/colors.h"
#include "base/command_line.h"
#include "base/ui_services.h"
#include "instrument/instrument.h"
#include "panel/panel_host.h"
#include "panel/panel_list.h"

#include <memory>
#include <string>

class CLibraryLoader;
class CSharedLibrary;

/// Colour of the status lamp once a driver session is open.
constexpr ColorRef kLiveStatusColor = MakeRgb(0, 255, 0);

/// @brief The application's state and its accessors, free of any toolkit.
class CSfpAppState : public CPanelHost {
public:
    CSfpAppState();
    CSfpAppState(const CSfpAppState&) = delete;
    CSfpAppState& operator=(const CSfpAppState&) = delete;
    virtual ~CSfpAppState();

    CInstrument* GetInstrument() const override { return m_pInstrument.get(); }
    CPanelList& GetPanelList() { return m_panelList; }
    ColorRef GetStatusColor() const { return m_crStatus; }
    const std::string& GetResourceName() const override { return m_strResource; }
    /// The VXI slot of a live instrument; -1 with an instrument that is not live.
    std::int32_t GetSlot() const;
    bool IsAutoUpdate() const override { return m_bAutoUpdate != 0; }
    void ToggleAutoUpdate() { m_bAutoUpdate = m_bAutoUpdate == 0 ? 1 : 0; }
    void SetCurrentPanel(CPanel* panel) override { m_pCurrentPanel = panel; }
    CPanel* GetCurrentPanel() const { return m_pCurrentPanel; }
    /// Destroys the form of the current panel; the pointer itself stays.
    void CloseCurrentPanel();
    void StopTimer();
    void StartTimer();

    /// The fallback of every failed connection: dark grey lamp, emulated instrument.
    void CreateNonLiveInstrument();
    /// Makes instrument the application's one instrument (the connection sequence's
    /// result); an instrument already there is deleted.
    void AdoptInstrument(std::unique_ptr<CInstrument> instrument)
    {
        m_pInstrument = std::move(instrument);
    }
    /// Deletes the panels (head to tail), then the instrument. Runs once, at exit.
    void ReleaseAll();
    /// Decides, once per run, which instrument the program drives (the connection
    /// sequence, instrument/connection.h) and adopts what it decided. 1 when it ran, 0 when
    /// there already was an instrument.
    virtual std::int32_t ConnectInstrument();
    /// Where the connection finds VISA and the driver (the system's way unless replaced).
    void SetLibraryLoader(std::unique_ptr<CLibraryLoader> loader);

    void SetCommandLine(std::string_view text) { m_cmdLine = CCommandLine(text); }
    void SetCommandLine(const CCommandLine& cmdLine) { m_cmdLine = cmdLine; }
    const CCommandLine& GetCommandLine() const { return m_cmdLine; }

    /// Background and text colour of dialogs and message boxes.
    ColorRef GetDialogBkColor() const { return m_crDialogBk; }
    ColorRef GetDialogTextColor() const { return m_crDialogText; }
    void SetDialogBkColor(ColorRef back, ColorRef text);

protected:
    /// The live instrument the connection opened (green lamp), or, with none, the emulated
    /// one; either way the wait cursor the connection began ends.
    void AdoptConnection(std::unique_ptr<CInstrument> live);

    std::unique_ptr<CInstrument> m_pInstrument;
    ColorRef m_crStatus = 0;
    CPanelList m_panelList;
    CPanel* m_pCurrentPanel = nullptr;
    std::int32_t m_bAutoUpdate = 0;
    std::int32_t m_nSlot = 0;
    std::string m_strResource;

    CCommandLine m_cmdLine;
    std::unique_ptr<CLibraryLoader> m_pLoader;
    ColorRef m_crDialogBk = MakeRgb(192, 192, 192);
    ColorRef m_crDialogText = MakeRgb(0, 0, 0);
};
