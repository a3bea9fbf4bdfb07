// Statistics of each measurement across readings, since the operator last reset them.
#pragma once

#include "measure/measurements.h"

#include <cstdint>
#include <optional>

/// @brief Current, minimum, maximum, mean and standard deviation of one measurement over
/// the readings that gave it a value.
class CMeasureStatistic {
public:
    /// Adds a reading's measurement; one without a value changes only Current.
    void Add(const CMeasurement& m);
    void Reset();

    /// The last reading's measurement (no value, with its reason, when it gave none).
    const CMeasurement& Current() const { return m_current; }
    std::int64_t Count() const { return m_nCount; } // readings with a value
    /// The resolution of the last value counted (0 before any), for the texts of the
    /// statistics.
    double Resolution() const { return m_dResolution; }
    std::optional<double> Min() const;
    std::optional<double> Max() const;
    std::optional<double> Mean() const;
    /// The sample standard deviation (n - 1); 0 for a single value.
    std::optional<double> StdDev() const;

private:
    CMeasurement m_current;
    std::int64_t m_nCount = 0;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    double m_dResolution = 0.0;
    double m_dMean = 0.0; // Welford's running mean and sum of squared deviations
    double m_dM2 = 0.0;
};

/// @brief The statistics of every measurement of both channels and the pair.
class CMeasureStatistics {
public:
    void Add(const CMeasurements& reading);
    void Reset();
    /// Readings added since the last reset.
    std::int64_t Readings() const { return m_nReadings; }
    /// Of channel ch (0 or 1); for MEAS_DELAY and MEAS_PHASE ch does not matter.
    const CMeasureStatistic& Get(int ch, MeasureId id) const;

private:
    CMeasureStatistic m_channel[2][kChannelMeasureCount];
    CMeasureStatistic m_delay;
    CMeasureStatistic m_phase;
    std::int64_t m_nReadings = 0;
};
