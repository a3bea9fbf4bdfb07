#include "measure/measure_statistics.h"

#include <algorithm>
#include <cmath>

void CMeasureStatistic::Add(const CMeasurement& m)
{
    m_current = m;
    if (!m.value) return;
    const double x = *m.value;
    m_dResolution = m.resolution;
    ++m_nCount;
    if (m_nCount == 1) {
        m_dMin = m_dMax = m_dMean = x;
        m_dM2 = 0.0;
        return;
    }
    m_dMin = std::min(m_dMin, x);
    m_dMax = std::max(m_dMax, x);
    // Welford: no cancellation when the values are large and close together (a period of
    // 1 ms measured a thousand times).
    const double delta = x - m_dMean;
    m_dMean += delta / static_cast<double>(m_nCount);
    m_dM2 += delta * (x - m_dMean);
}

void CMeasureStatistic::Reset() { *this = CMeasureStatistic(); }

std::optional<double> CMeasureStatistic::Min() const
{
    if (m_nCount == 0) return std::nullopt;
    return m_dMin;
}

std::optional<double> CMeasureStatistic::Max() const
{
    if (m_nCount == 0) return std::nullopt;
    return m_dMax;
}

std::optional<double> CMeasureStatistic::Mean() const
{
    if (m_nCount == 0) return std::nullopt;
    return m_dMean;
}

std::optional<double> CMeasureStatistic::StdDev() const
{
    if (m_nCount == 0) return std::nullopt;
    if (m_nCount == 1) return 0.0;
    return std::sqrt(std::max(0.0, m_dM2 / static_cast<double>(m_nCount - 1)));
}

void CMeasureStatistics::Add(const CMeasurements& reading)
{
    for (int ch = 0; ch < 2; ++ch) {
        for (int id = 0; id < kChannelMeasureCount; ++id)
            m_channel[ch][id].Add(reading.channel[ch].values[id]);
    }
    m_delay.Add(reading.delay);
    m_phase.Add(reading.phase);
    ++m_nReadings;
}

void CMeasureStatistics::Reset() { *this = CMeasureStatistics(); }

const CMeasureStatistic& CMeasureStatistics::Get(int ch, MeasureId id) const
{
    if (id == MEAS_DELAY) return m_delay;
    if (id == MEAS_PHASE) return m_phase;
    const int c = ch == 1 ? 1 : 0;
    const int i = id >= 0 && id < kChannelMeasureCount ? id : 0;
    return m_channel[c][i];
}
