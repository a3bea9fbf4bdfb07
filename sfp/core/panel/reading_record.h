// What the panel keeps of its last reading for Save Reading, and what it knows of the
// sample period the instrument uses.
#pragma once

#include "export/reading_csv.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

/// @brief The sample period the instrument uses, as far as the instrument itself said so.
///
/// A reading sets the period from the operator's text and never asks it back, and the
/// instrument coerces what it is given ("3 us" becomes 5 us). So the period is known only
/// from what the instrument reported (GetSamplePeriod, on a refresh or on Enter), and it
/// stays known while every later request asks for that same period: an instrument set to
/// the period it reported keeps it. Any other request, or a change the panel did not make
/// (reset, self test: the refresh after them forgets), makes it unknown until the next
/// report. The epoch changes with everything that may have changed the period.
class CPeriodTracker {
public:
    /// The instrument reported its period.
    void Reported(double seconds) { m_known = seconds; }
    /// A request for seconds is about to go to the instrument.
    void Requesting(double seconds);
    /// The instrument's settings may have changed in ways the panel did not make.
    void Forget();

    std::optional<double> Known() const { return m_known; }
    std::uint64_t Epoch() const { return m_nEpoch; }

    /// A request that differs from a reported period only by the rounding of its text
    /// ("10 us" read back is 9.999999999999999e-06 s) asks for that period.
    static bool SameRequest(double request, double reported);

private:
    std::optional<double> m_known;
    std::uint64_t m_nEpoch = 0;
};

/// @brief The last reading as the instrument delivered it, kept for Save Reading: the codes
/// before the display's rescaling, the ranges and count it reported, the period if known,
/// and when the reading was taken. Its code buffers are allocated once, for the largest
/// reading, and reused by every later one.
class CReadingRecord {
public:
    /// Keeps a reading of n samples (codes null for a channel not in it). period is the
    /// tracker's knowledge at the time, periodEpoch its epoch. False (and no reading kept)
    /// only when the buffers cannot be allocated.
    bool Keep(std::int32_t n, const std::int16_t* ch1, double range1, const std::int16_t* ch2,
              double range2, std::optional<double> period, std::uint64_t periodEpoch,
              std::chrono::system_clock::time_point time);

    bool HasReading() const { return m_bValid; }
    /// Counts the readings kept, from 1: a reading is measured into the statistics once.
    std::uint64_t Serial() const { return m_nSerial; }
    /// The period, once known (Keep, or ResolvePeriod later).
    std::optional<double> Period() const { return m_period; }
    std::uint64_t PeriodEpoch() const { return m_nPeriodEpoch; }
    void ResolvePeriod(double seconds) { m_period = seconds; }
    std::chrono::system_clock::time_point Time() const { return m_time; }
    /// The reading for the CSV writer; its period is 0 while it is not known.
    CReadingView View(std::string_view resource) const;
    /// The kept codes of channel 1 or 2 (null when never allocated).
    const std::int16_t* Codes(int channel) const;

private:
    bool m_bValid = false;
    std::uint64_t m_nSerial = 0;
    std::int32_t m_nCount = 0;
    bool m_bChannel[2] = {false, false};
    double m_dRange[2] = {0.0, 0.0};
    std::optional<double> m_period;
    std::uint64_t m_nPeriodEpoch = 0;
    std::chrono::system_clock::time_point m_time;
    std::unique_ptr<std::int16_t[]> m_pCodes[2];
};
