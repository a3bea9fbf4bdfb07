// The digitizer's state: settings and their coercion, the acquisition, the error queue.
// Nothing here knows SCPI text; scpi_parser.cpp turns messages into these calls.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "channel_synthesis.h"
#include "error_queue.h"
#include "simdigitizer/digitizer.h"

namespace simdig {

using Clock = std::chrono::steady_clock;

// Which of a setting's special values MIN, MAX or DEF (the value after *RST) is meant.
enum class Limit { Min, Max, Def };

// Input ranges in volts (full scale = +-range); a request takes the smallest that holds it.
inline constexpr std::array<double, 11> kRanges = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256};
inline constexpr double kDefaultRange = 8.0;

// Sample periods in seconds, 1-2-5 steps; a request takes the smallest step at or above it.
inline constexpr std::array<double, 26> kPeriods = {
    50e-9, 100e-9, 200e-9, 500e-9, 1e-6, 2e-6, 5e-6, 10e-6, 20e-6,
    50e-6, 100e-6, 200e-6, 500e-6, 1e-3, 2e-3, 5e-3, 10e-3, 20e-3,
    50e-3, 100e-3, 200e-3, 500e-3, 1.0,  2.0,  5.0,  10.0};
inline constexpr double kDefaultPeriod = 10e-6;

inline constexpr long kMaxCount = 262144;
inline constexpr long kDefaultCount = 1000;
inline constexpr int kChannels = 2;

// The step a request coerces to, or nullopt when the request is outside every step.
std::optional<double> CoerceRange(double volts);
std::optional<double> CoercePeriod(double seconds);

/// @brief One digitizer's settings, acquisition and error queue (not thread-safe).
class Instrument {
public:
    explicit Instrument(const Config& cfg);

    const Config& GetConfig() const { return m_cfg; }
    ErrorQueue& Errors() { return m_errors; }
    std::string Identity() const;

    // *RST: settings to their defaults, any acquisition and its data discarded, the noise
    // back to its power-on sequence. The error queue is kept.
    void Reset();
    // *TST?: 0 when the self test passes; a failing one also queues -330.
    int SelfTest();

    // Settings. A rejected request queues its error (-222) and keeps the setting.
    bool SetRange(int channel, double volts);
    double Range(int channel) const { return m_dRange[channel - 1]; }
    static double RangeLimit(Limit which);
    bool SetPeriod(double seconds);
    double Period() const { return m_dPeriod; }
    static double PeriodLimit(Limit which);
    // Sample count with an optional pre-trigger count (both as received; whole numbers
    // are taken to the nearest). Without a pre-trigger count the current one is kept,
    // shortened to count - 1 if the new count needs it.
    bool SetCount(double count, std::optional<double> preTrigger);
    long Count() const { return m_nCount; }
    long PreTrigger() const { return m_nPreTrigger; }
    static long CountLimit(Limit which);
    long PreTriggerLimit(Limit which) const;

    // Acquisition: INITiate starts one, lasting count x period (no time with `instant`).
    // Starting one costs nothing: its samples are computed when they are fetched.
    void Initiate(Clock::time_point now); // -213 while one is running
    void Abort();
    bool Running(Clock::time_point now) const;
    bool DataReady(Clock::time_point now) const;
    Clock::time_point AcquisitionEnd() const { return m_tEnd; }
    // The codes of one channel of the last completed acquisition (only while DataReady),
    // computed now and handed to `consume` oldest first, in pieces; Count() of them. Any
    // settings change discards the data, so the settings now are those the acquisition ran
    // with.
    void ComputeCodes(int channel, const ChannelSynthesis::Consumer& consume) const
    {
        m_synthesis[channel - 1].Codes(m_nAcquisition, m_nCount, m_nPreTrigger, m_dPeriod,
                                       m_dRange[channel - 1], consume);
    }

    // Status reporting: the standard event status enable register and the status byte
    // (bit 2: error queue not empty, bit 5: an enabled standard event, bit 6: summary).
    void SetEventEnable(unsigned mask) { m_nEse = mask & 0xFF; }
    unsigned EventEnable() const { return m_nEse; }
    unsigned StatusByte() const;

    // *OPC: the operation-complete bit is set once no acquisition is running.
    void ArmOperationComplete(Clock::time_point now);
    void Update(Clock::time_point now); // lets time-driven state catch up

private:
    void InvalidateData();

    Config m_cfg;
    // Each channel's codes: computed by the fetches, with the waveform kept between them.
    mutable std::array<ChannelSynthesis, kChannels> m_synthesis;
    ErrorQueue m_errors;
    std::array<double, kChannels> m_dRange{};
    double m_dPeriod = kDefaultPeriod;
    long m_nCount = kDefaultCount;
    long m_nPreTrigger = 0;

    bool m_bAcquired = false; // an acquisition was started and its data are still valid
    Clock::time_point m_tEnd{};
    std::uint64_t m_nStarted = 0;     // acquisitions started since power-on or *RST
    std::uint64_t m_nAcquisition = 0; // the number of the last one (0 = the first)
    bool m_bOpcArmed = false;
    unsigned m_nEse = 0;
};

} // namespace simdig
