// The one abstract instrument through which the program drives the digitizer. Its own
// operations are the emulation (fixed settings, synthetic waves); the live instrument
// overrides them with driver calls.
#pragma once

#include "visa.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The operation succeeded but the instrument's error queue then held an error.
constexpr ViStatus SFP_INSTR_ERROR = static_cast<ViStatus>(0xBFFC0D07u);

/// Every driver text buffer holds this many characters, terminating zero included.
constexpr std::size_t kDriverTextSize = 256;

/// @brief Abort signal of a failed instrument operation; the status is in the instrument.
class CUserException {};

/// @brief The instrument interface; its default behaviour is the emulated instrument.
class CInstrument {
public:
    CInstrument();
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;
    virtual ~CInstrument();

    virtual void Reset();
    /// Next error-queue entry; sets *pErrNum (0: queue empty). May return null.
    virtual const char* NextError(std::int32_t* pErrNum);
    virtual ViStatus GetStatus() final;
    /// Text for a status, or null when there is none.
    virtual const char* ErrorMessage(ViStatus status);
    virtual const char* SelfTest(std::int32_t* pResult);
    virtual const char* GetErrorText() final;
    virtual void SetSamplePeriod(double seconds);
    virtual void SetSampleCount(std::int32_t count);
    virtual void SetRange(std::int32_t channel, double volts);
    virtual void GetSampleCount(std::int32_t* pCount);
    virtual void GetSamplePeriod(double* pSeconds);
    virtual void GetRange(std::int32_t channel, double* pVolts);
    virtual void Initiate();
    /// *pCount samples wanted on entry, delivered on return; a null buffer is not wanted.
    virtual void Fetch(std::int32_t* pCount, std::int16_t* pCh1, std::int16_t* pCh2);

    bool IsLive() const { return m_nLive != 0; }
    /// Stores the session and marks the instrument live; only the first call counts.
    void AttachSession(const ViSession& session);
    ViSession GetSession() const { return m_session; }
    std::int32_t GetWaveCycles() const { return m_nWaveCycles; }

protected:
    void SetMessageText(const char* text);

    ViSession m_session = 0;
    std::int32_t m_nLive = 0;
    char m_szMessage[kDriverTextSize] = {};
    ViStatus m_nStatus = 0;
    std::string m_strErrorText;
    std::int32_t m_nWaveCycles = 2;
};
