// What a panel needs of the application around it, and nothing more: the instrument it
// drives, the resource name a saved reading records, whether Auto Update is on, and where
// the panel whose form is on the screen is told.
#pragma once

#include <string>

class CInstrument;
class CPanel;

/// @brief The application as the panels see it; the application state implements it.
class CPanelHost {
public:
    /// The one instrument; null only before the connection has run.
    virtual CInstrument* GetInstrument() const = 0;
    /// The instrument's resource name as the panel shows it ("Emulated" without one).
    virtual const std::string& GetResourceName() const = 0;
    /// Whether timer ticks take readings.
    virtual bool IsAutoUpdate() const = 0;
    /// The panel whose form is now on the screen.
    virtual void SetCurrentPanel(CPanel* panel) = 0;

protected:
    ~CPanelHost() = default;
};
