// The instrument that drives a real MT Q2718 through its driver library.
#pragma once

#include "instrument/driver_entries.h"
#include "instrument/instrument.h"
#include "instrument/shared_library.h"

#include <memory>

/// @brief The driver entry points the live instrument binds, one table per process.
struct CDriverEntryTable {
    mtq2718_self_test_fn self_test = nullptr;
    mtq2718_timeOut_fn timeOut = nullptr;
    mtq2718_timeOut_Q_fn timeOut_Q = nullptr;
    mtq2718_reset_fn reset = nullptr;
    mtq2718_error_query_fn error_query = nullptr;
    mtq2718_error_message_fn error_message = nullptr;
    mtq2718_sampCount_Q_fn sampCount_Q = nullptr;
    mtq2718_sampTim_Q_fn sampTim_Q = nullptr;
    mtq2718_range_Q_fn range_Q = nullptr;
    mtq2718_fetch_Q_fn fetch_Q = nullptr;
    mtq2718_initImm_fn initImm = nullptr;
    mtq2718_range_fn range = nullptr;
    mtq2718_sampCount_fn sampCount = nullptr;
    mtq2718_sampTim_fn sampTim = nullptr;
};

/// The process-wide entry table, as the last construction left it.
const CDriverEntryTable& DriverEntryTable();

/// The first of the fourteen entry points, in binding order, that the library lacks; null
/// when it has them all.
const char* FirstMissingDriverEntry(CSharedLibrary& library);

/// The session's time-out while the self test runs: the test takes long.
constexpr ViInt32 kSelfTestTimeoutMs = 120000;

/// @brief Each operation is one driver call, a test of its status and, where settings or
/// data are involved, a read of the instrument's error queue.
class CLiveInstrument final : public CInstrument {
public:
    /// Binds the fourteen entry points in their order. A missing one raises CUserException:
    /// the object is not made, and library stays with the caller. On success the instrument
    /// owns the library (library becomes null) and releases it when destroyed.
    CLiveInstrument(const ViSession& session, std::unique_ptr<CSharedLibrary>& library);
    ~CLiveInstrument() override;

    void Reset() override;
    const char* NextError(std::int32_t* pErrNum) override;
    const char* ErrorMessage(ViStatus status) override;
    const char* SelfTest(std::int32_t* pResult) override;
    void SetSamplePeriod(double seconds) override;
    void SetSampleCount(std::int32_t count) override;
    void SetRange(std::int32_t channel, double volts) override;
    void GetSampleCount(std::int32_t* pCount) override;
    void GetSamplePeriod(double* pSeconds) override;
    void GetRange(std::int32_t channel, double* pVolts) override;
    void Initiate() override;
    void Fetch(std::int32_t* pCount, std::int16_t* pCh1, std::int16_t* pCh2) override;

private:
    /// The one place where a driver status becomes success or failure.
    void Guarded(ViStatus status);
    /// The first entry of the error queue, if any, turns the operation into a failure.
    void CheckQueue();
    /// The driver's text always ends within the buffer, whatever it wrote.
    void TerminateMessage() { m_szMessage[kDriverTextSize - 1] = '\0'; }

    std::unique_ptr<CSharedLibrary> m_pLibrary;
};
