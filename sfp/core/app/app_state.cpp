/*
 * Holds the connection lifecycle of the application state: ConnectInstrument runs the connection
 * sequence once under a wait cursor. AdoptConnection keeps the live instrument with a green lamp,
 * or falls back to the emulated one, ending that cursor either way. ReleaseAll tears down panels
 * before the instrument.
 */
#include "app/app_state.h"

#include "base/ui_services.h"
#include "instrument/connection.h"
#include "instrument/non_live_instrument.h"
#include "instrument/shared_library.h"

CSfpAppState::CSfpAppState() = default;
CSfpAppState::~CSfpAppState() =
    default; // members go in reverse order: panels before the instrument

std::int32_t CSfpAppState::GetSlot() const
{
    // A missing instrument also gives -1, so m_nSlot is never shown for the emulated one.
    return m_pInstrument && m_pInstrument->IsLive() ? m_nSlot : -1;
}

void CSfpAppState::CloseCurrentPanel()
{
    if (m_pCurrentPanel != nullptr) m_pCurrentPanel->DestroyForm();
}

void CSfpAppState::StopTimer() { Ui().StopTimer(); }
void CSfpAppState::StartTimer() { Ui().StartTimer(kTimerPeriodMs); }

void CSfpAppState::SetDialogBkColor(ColorRef back, ColorRef text)
{
    m_crDialogBk = back;
    m_crDialogText = text;
}

void CSfpAppState::CreateNonLiveInstrument()
{
    m_crStatus = GetStdColor(STD_DARK_GREY);
    m_pInstrument = std::make_unique<CNonLiveInstrument>();
    Ui().EndWaitCursor(); // begun by the connection sequence
}

void CSfpAppState::SetLibraryLoader(std::unique_ptr<CLibraryLoader> loader)
{
    m_pLoader = std::move(loader);
}

std::int32_t CSfpAppState::ConnectInstrument()
{
    // Set before the early return, so a second call still leaves "Emulated" as the resource name;
    // when the sequence runs, its result overwrites it.
    m_strResource = "Emulated";
    if (m_pInstrument) return 0;
    Ui().BeginWaitCursor();
    // A loader given through SetLibraryLoader is kept; only without one is the system loader made
    // here.
    if (!m_pLoader) m_pLoader = MakeSystemLibraryLoader();
    CConnectionResult result = RunConnection(m_cmdLine, *m_pLoader);
    m_strResource = result.resourceName;
    m_nSlot = result.slot;
    // Both paths of AdoptConnection end the wait cursor begun above.
    AdoptConnection(std::move(result.instrument));
    return 1;
}

void CSfpAppState::AdoptConnection(std::unique_ptr<CInstrument> live)
{
    if (!live) {
        CreateNonLiveInstrument();
        return;
    }
    m_crStatus = kLiveStatusColor;
    m_pInstrument = std::move(live);
    Ui().EndWaitCursor(); // begun by the connection sequence
}

void CSfpAppState::ReleaseAll()
{
    // Cleared first because DeleteAll destroys the panel it points to.
    m_pCurrentPanel = nullptr;
    m_panelList.DeleteAll();
    m_pInstrument.reset();
}
