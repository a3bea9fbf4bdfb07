// An instrument that records every operation and answers as a test tells it, for tests
// of the panel's sequences (and, in the GUI tests, of the real form).
#pragma once

#include "instrument/instrument.h"

#include <map>
#include <string>
#include <vector>

class CRecordingInstrument : public CInstrument {
public:
    /// Every call as one line, e.g. "SetRange(1,4)", "Fetch(1000,ch1,-)".
    std::vector<std::string> calls;

    // What the getters report.
    std::int32_t count = 1000;
    double period = 0.01;
    double range[3] = {0.0, 256.0, 256.0};
    /// Setters store what they are given (false: the instrument keeps its values).
    bool bStoreSettings = false;
    /// Fetch fills channel k with sample value fill[k] and reports delivered (-1: as asked).
    std::int16_t fill[3] = {0, 1000, -1000};
    std::int32_t delivered = -1;
    /// The operation (by name, e.g. "SetRange") that fails with failStatus; the
    /// instrument's error texts for SFP_INSTR_ERROR come from queue.
    std::string failAt;
    ViStatus failStatus = VI_ERROR_TMO;
    std::vector<std::string> queue;
    std::string errorMessage;

    void Reset() override;
    const char* NextError(std::int32_t* pErrNum) override;
    const char* ErrorMessage(ViStatus status) override;
    const char* SelfTest(std::int32_t* pResult) override;
    void SetSamplePeriod(double seconds) override;
    void SetSampleCount(std::int32_t n) override;
    void SetRange(std::int32_t channel, double volts) override;
    void GetSampleCount(std::int32_t* pCount) override;
    void GetSamplePeriod(double* pSeconds) override;
    void GetRange(std::int32_t channel, double* pVolts) override;
    void Initiate() override;
    void Fetch(std::int32_t* pCount, std::int16_t* pCh1, std::int16_t* pCh2) override;

private:
    void Call(const std::string& name, const std::string& text);
};
