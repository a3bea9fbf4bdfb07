#include "instrument/instrument.h"

#include <cmath>
#include <cstring>

namespace {

// The emulation's own value of pi, five decimals: the last sample of a record is
// therefore not quite 0 / full scale before truncation, as operators have always seen it.
constexpr double kEmulatedPi = 3.14159;
constexpr double kFullScaleCode = 32767.0;

} // namespace

CInstrument::CInstrument() = default;
CInstrument::~CInstrument() = default;

void CInstrument::SetMessageText(const char* text)
{
    std::strncpy(m_szMessage, text, kDriverTextSize - 1);
    m_szMessage[kDriverTextSize - 1] = '\0';
}

void CInstrument::Reset() {}

const char* CInstrument::NextError(std::int32_t* pErrNum)
{
    if (pErrNum != nullptr) *pErrNum = 0;
    SetMessageText("");
    return m_szMessage;
}

ViStatus CInstrument::GetStatus() { return m_nStatus; }

const char* CInstrument::ErrorMessage(ViStatus) { return nullptr; }

const char* CInstrument::SelfTest(std::int32_t* pResult)
{
    SetMessageText("Self Test Passed");
    if (pResult != nullptr) *pResult = 0;
    return m_szMessage;
}

const char* CInstrument::GetErrorText() { return m_strErrorText.c_str(); }

void CInstrument::SetSamplePeriod(double) {}
void CInstrument::SetSampleCount(std::int32_t) {}
void CInstrument::SetRange(std::int32_t, double) {}

void CInstrument::GetSampleCount(std::int32_t* pCount)
{
    if (pCount != nullptr) *pCount = 1000;
}

void CInstrument::GetSamplePeriod(double* pSeconds)
{
    if (pSeconds != nullptr) *pSeconds = 0.01;
}

void CInstrument::GetRange(std::int32_t channel, double* pVolts)
{
    if (pVolts != nullptr && channel >= 1 && channel <= 4) *pVolts = 256.0;
}

void CInstrument::Initiate() {}

void CInstrument::Fetch(std::int32_t* pCount, std::int16_t* pCh1, std::int16_t* pCh2)
{
    if (pCount == nullptr || *pCount <= 1) return;
    const std::int32_t n = *pCount;
    const std::int64_t c = m_nWaveCycles;
    const double span = static_cast<double>(n - 1);
    for (std::int32_t i = 0; i < n; ++i) {
        // i * c is an integer product; the rest in double precision.
        const double a = static_cast<double>(i * c) * kEmulatedPi / span;
        if (pCh1 != nullptr) pCh1[i] = static_cast<std::int16_t>(std::sin(a) * kFullScaleCode);
        const double b = static_cast<double>(2 * i * c) * kEmulatedPi / span;
        if (pCh2 != nullptr) pCh2[i] = static_cast<std::int16_t>(std::cos(b) * kFullScaleCode);
    }
    m_nWaveCycles *= 2;
    if (m_nWaveCycles > 8) m_nWaveCycles = 2;
}

void CInstrument::AttachSession(const ViSession& session)
{
    if (m_nLive != 0) return;
    m_session = session;
    m_nLive = 1;
}
