#include "support/recording_instrument.h"

#include "panel/units.h"

#include <algorithm>

namespace {

std::string Num(double v)
{
    char buf[40];
    FormatG(v, buf, sizeof buf);
    return buf;
}

} // namespace

void CRecordingInstrument::Call(const std::string& name, const std::string& text)
{
    calls.push_back(text);
    if (name != failAt) return;
    m_nStatus = failStatus;
    if (failStatus == SFP_INSTR_ERROR && !queue.empty()) {
        m_strErrorText = queue.front();
        queue.erase(queue.begin());
    }
    throw CUserException();
}

void CRecordingInstrument::Reset() { Call("Reset", "Reset()"); }

const char* CRecordingInstrument::NextError(std::int32_t* pErrNum)
{
    calls.push_back("NextError()");
    *pErrNum = queue.empty() ? 0 : -1;
    SetMessageText(queue.empty() ? "0,\"No error\"" : queue.front().c_str());
    if (!queue.empty()) queue.erase(queue.begin());
    return m_szMessage;
}

const char* CRecordingInstrument::ErrorMessage(ViStatus)
{
    return errorMessage.empty() ? nullptr : errorMessage.c_str();
}

const char* CRecordingInstrument::SelfTest(std::int32_t* pResult)
{
    Call("SelfTest", "SelfTest()");
    return CInstrument::SelfTest(pResult);
}

void CRecordingInstrument::SetSamplePeriod(double seconds)
{
    Call("SetSamplePeriod", "SetSamplePeriod(" + Num(seconds) + ")");
    if (bStoreSettings) period = seconds;
}

void CRecordingInstrument::SetSampleCount(std::int32_t n)
{
    Call("SetSampleCount", "SetSampleCount(" + std::to_string(n) + ")");
    if (bStoreSettings) count = n;
}

void CRecordingInstrument::SetRange(std::int32_t channel, double volts)
{
    Call("SetRange", "SetRange(" + std::to_string(channel) + "," + Num(volts) + ")");
    if (bStoreSettings && channel >= 1 && channel <= 2) range[channel] = volts;
}

void CRecordingInstrument::GetSampleCount(std::int32_t* pCount)
{
    Call("GetSampleCount", "GetSampleCount()");
    *pCount = count;
}

void CRecordingInstrument::GetSamplePeriod(double* pSeconds)
{
    Call("GetSamplePeriod", "GetSamplePeriod()");
    *pSeconds = period;
}

void CRecordingInstrument::GetRange(std::int32_t channel, double* pVolts)
{
    Call("GetRange", "GetRange(" + std::to_string(channel) + ")");
    if (channel >= 1 && channel <= 2) *pVolts = range[channel];
}

void CRecordingInstrument::Initiate() { Call("Initiate", "Initiate()"); }

void CRecordingInstrument::Fetch(std::int32_t* pCount, std::int16_t* pCh1, std::int16_t* pCh2)
{
    Call("Fetch", "Fetch(" + std::to_string(*pCount) + "," + (pCh1 ? "ch1" : "-") + "," +
                      (pCh2 ? "ch2" : "-") + ")");
    const std::int32_t n = delivered < 0 ? *pCount : std::min(delivered, *pCount);
    for (std::int32_t i = 0; i < n; ++i) {
        if (pCh1) pCh1[i] = fill[1];
        if (pCh2) pCh2[i] = fill[2];
    }
    *pCount = delivered < 0 ? *pCount : delivered;
}
