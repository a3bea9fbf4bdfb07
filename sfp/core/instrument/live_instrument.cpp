#include "instrument/live_instrument.h"

#include "instrument/driver_trace.h"

#include <algorithm>
#include <type_traits>

namespace {

CDriverEntryTable g_driver;

template <auto Member> void Store(void* entry)
{
    using F = std::remove_reference_t<decltype(g_driver.*Member)>;
    g_driver.*Member = reinterpret_cast<F>(entry);
}

/// @brief One entry point of the table: its name in the driver and where it is kept.
struct CEntryBinding {
    const char* name;
    void (*store)(void* entry);
};

// In the order they are bound; the first one missing ends the construction.
constexpr CEntryBinding kBindings[] = {
    {"mtq2718_self_test", &Store<&CDriverEntryTable::self_test>},
    {"mtq2718_timeOut", &Store<&CDriverEntryTable::timeOut>},
    {"mtq2718_timeOut_Q", &Store<&CDriverEntryTable::timeOut_Q>},
    {"mtq2718_reset", &Store<&CDriverEntryTable::reset>},
    {"mtq2718_error_query", &Store<&CDriverEntryTable::error_query>},
    {"mtq2718_error_message", &Store<&CDriverEntryTable::error_message>},
    {"mtq2718_sampCount_Q", &Store<&CDriverEntryTable::sampCount_Q>},
    {"mtq2718_sampTim_Q", &Store<&CDriverEntryTable::sampTim_Q>},
    {"mtq2718_range_Q", &Store<&CDriverEntryTable::range_Q>},
    {"mtq2718_fetch_Q", &Store<&CDriverEntryTable::fetch_Q>},
    {"mtq2718_initImm", &Store<&CDriverEntryTable::initImm>},
    {"mtq2718_range", &Store<&CDriverEntryTable::range>},
    {"mtq2718_sampCount", &Store<&CDriverEntryTable::sampCount>},
    {"mtq2718_sampTim", &Store<&CDriverEntryTable::sampTim>},
};

// Every driver call goes through here: the trace, when one is open, sees each of them.
template <typename Fn, typename... Args> ViStatus Call(const char* entry, Fn fn, Args... args)
{
    return TracedDriverCall(entry, fn, args...);
}

} // namespace

const CDriverEntryTable& DriverEntryTable() { return g_driver; }

const char* FirstMissingDriverEntry(CSharedLibrary& library)
{
    for (const CEntryBinding& binding : kBindings) {
        if (library.Symbol(binding.name) == nullptr) return binding.name;
    }
    return nullptr;
}

CLiveInstrument::CLiveInstrument(const ViSession& session, std::unique_ptr<CSharedLibrary>& library)
{
    AttachSession(session);
    if (!library) throw CUserException();
    CSharedLibrary& lib = *library;
    for (const CEntryBinding& binding : kBindings) {
        void* entry = lib.Symbol(binding.name);
        binding.store(entry);
        if (entry == nullptr) throw CUserException();
    }
    m_pLibrary = std::move(library);
}

// The session is not closed: the driver's session outlives the program's use of it.
CLiveInstrument::~CLiveInstrument() = default;

void CLiveInstrument::Guarded(ViStatus status)
{
    m_nStatus = status;
    if (status < 0) throw CUserException();
}

void CLiveInstrument::CheckQueue()
{
    ViInt32 errorNumber = 0;
    Call("mtq2718_error_query", g_driver.error_query, m_session, &errorNumber,
         m_szMessage); // its own status is not used
    TerminateMessage();
    if (errorNumber != 0) {
        m_nStatus = SFP_INSTR_ERROR;
        m_strErrorText = m_szMessage;
        throw CUserException();
    }
}

void CLiveInstrument::Reset()
{
    Guarded(Call("mtq2718_reset", g_driver.reset, m_session));
    CheckQueue();
}

void CLiveInstrument::SetSamplePeriod(double seconds)
{
    Guarded(Call("mtq2718_sampTim", g_driver.sampTim, m_session, seconds));
    CheckQueue();
}

void CLiveInstrument::SetSampleCount(std::int32_t count)
{
    Guarded(Call("mtq2718_sampCount", g_driver.sampCount, m_session, ViInt32{count}, ViInt32{0}));
    CheckQueue();
}

void CLiveInstrument::SetRange(std::int32_t channel, double volts)
{
    Guarded(Call("mtq2718_range", g_driver.range, m_session, static_cast<ViInt16>(channel), volts));
    CheckQueue();
}

void CLiveInstrument::GetSampleCount(std::int32_t* pCount)
{
    // ViInt32 is a long on 32-bit Windows, where int32_t is an int: read into the driver's
    // own type, then hand the value on.
    ViInt32 count = 0;
    ViInt32 preTrigger = 0;
    Guarded(Call("mtq2718_sampCount_Q", g_driver.sampCount_Q, m_session, &count, &preTrigger));
    *pCount = static_cast<std::int32_t>(count);
    CheckQueue();
}

void CLiveInstrument::GetSamplePeriod(double* pSeconds)
{
    Guarded(Call("mtq2718_sampTim_Q", g_driver.sampTim_Q, m_session, pSeconds));
    CheckQueue();
}

void CLiveInstrument::GetRange(std::int32_t channel, double* pVolts)
{
    Guarded(Call("mtq2718_range_Q", g_driver.range_Q, m_session, static_cast<ViInt16>(channel),
                 pVolts));
    CheckQueue();
}

void CLiveInstrument::Initiate()
{
    Guarded(Call("mtq2718_initImm", g_driver.initImm, m_session));
    CheckQueue();
}

void CLiveInstrument::Fetch(std::int32_t* pCount, std::int16_t* pCh1, std::int16_t* pCh2)
{
    const ViInt32 wanted = *pCount;
    ViInt32 delivered = 0;
    Guarded(Call("mtq2718_fetch_Q", g_driver.fetch_Q, m_session, wanted, CSampleBuffer{pCh1},
                 CSampleBuffer{pCh2}, &delivered));
    // The buffers hold what was asked for: a driver claiming more is not believed.
    *pCount = std::clamp<ViInt32>(delivered, 0, std::max<ViInt32>(wanted, 0));
    CheckQueue();
}

const char* CLiveInstrument::SelfTest(std::int32_t* pResult)
{
    ViInt32 savedTimeout = 0;
    Guarded(Call("mtq2718_timeOut_Q", g_driver.timeOut_Q, m_session, &savedTimeout));
    Guarded(Call("mtq2718_timeOut", g_driver.timeOut, m_session, kSelfTestTimeoutMs));
    ViInt16 result = 0;
    char buffer[kDriverTextSize] = {};
    m_nStatus = Call("mtq2718_self_test", g_driver.self_test, m_session, &result, buffer);
    buffer[kDriverTextSize - 1] = '\0';
    if (m_nStatus < 0) {
        Call("mtq2718_timeOut", g_driver.timeOut, m_session, savedTimeout);
        throw CUserException();
    }
    SetMessageText(buffer);
    if (pResult != nullptr) *pResult = result;
    Call("mtq2718_timeOut", g_driver.timeOut, m_session, savedTimeout);
    return m_szMessage;
}

const char* CLiveInstrument::NextError(std::int32_t* pErrNum)
{
    ViInt32 errorNumber = 0;
    const ViStatus status =
        Call("mtq2718_error_query", g_driver.error_query, m_session, &errorNumber, m_szMessage);
    TerminateMessage();
    if (status < 0) {
        *pErrNum = 0;
        return nullptr;
    }
    *pErrNum = errorNumber;
    m_strErrorText = m_szMessage;
    return m_szMessage;
}

const char* CLiveInstrument::ErrorMessage(ViStatus status)
{
    m_nStatus =
        Call("mtq2718_error_message", g_driver.error_message, m_session, status, m_szMessage);
    TerminateMessage();
    return m_nStatus < 0 ? nullptr : m_szMessage;
}
