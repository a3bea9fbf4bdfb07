#include "display/xy_view.h"

#include <algorithm>
#include <cmath>

bool CXYView::RecordValid() const
{
    return std::isfinite(m_dRecordMin) && std::isfinite(m_dRecordMax) &&
           m_dRecordMin < m_dRecordMax && std::isfinite(m_dRecordMax - m_dRecordMin);
}

bool CXYView::SetRecord(double recordMin, double recordMax)
{
    if (recordMin == m_dRecordMin && recordMax == m_dRecordMax) return false;
    const bool wasZoomed = m_bZoomed;
    const double lo = m_dMin, hi = m_dMax;
    m_dRecordMin = recordMin;
    m_dRecordMax = recordMax;
    m_bZoomed = false;
    if (wasZoomed && RecordValid()) Apply(lo, hi);
    return true;
}

// Takes [lo, hi] as the view, held inside the record and to the narrowest span; a view as
// wide as the record is no zoom at all.
bool CXYView::Apply(double lo, double hi)
{
    const double before0 = XMin(), before1 = XMax();
    const double record = m_dRecordMax - m_dRecordMin;
    double span = hi - lo;
    if (!(span < record)) {
        m_bZoomed = false;
    } else {
        span = std::max(span, std::min(MIN_SPAN, record));
        lo = std::clamp(lo, m_dRecordMin, m_dRecordMax - span);
        m_dMin = lo;
        m_dMax = lo + span;
        m_bZoomed = m_dMin > m_dRecordMin || m_dMax < m_dRecordMax;
    }
    return XMin() != before0 || XMax() != before1;
}

bool CXYView::ZoomAbout(double x, double factor)
{
    if (!RecordValid() || !(factor > 0) || !std::isfinite(factor) || !std::isfinite(x))
        return false;
    const double lo = XMin(), hi = XMax(), span = hi - lo;
    x = std::clamp(x, lo, hi);
    // The new span within its limits first, so that x keeps its place on the screen also
    // where a limit stops the zoom.
    const double record = m_dRecordMax - m_dRecordMin;
    const double wanted = std::clamp(span / factor, std::min(MIN_SPAN, record), record);
    const double from = x - (x - lo) * (wanted / span);
    return Apply(from, from + wanted);
}

bool CXYView::Pan(double dx)
{
    if (!m_bZoomed || !std::isfinite(dx)) return false;
    return Apply(m_dMin + dx, m_dMax + dx);
}

bool CXYView::Reset()
{
    if (!m_bZoomed) return false;
    m_bZoomed = false;
    return true;
}

void CXYView::VisibleSamples(std::int32_t n, std::int32_t& first, std::int32_t& end) const
{
    SamplesBetween(XMin(), XMax(), n, first, end);
}

void SamplesBetween(double lo, double hi, std::int32_t n, std::int32_t& first, std::int32_t& end)
{
    first = end = 0;
    if (n <= 0 || !(lo <= hi)) return;
    const double f = std::max(std::ceil(lo), 0.0);
    const double e = std::min(std::floor(hi) + 1, static_cast<double>(n));
    if (!(f < e)) return;
    first = static_cast<std::int32_t>(f);
    end = static_cast<std::int32_t>(e);
}
