#include "panel/reading_record.h"

#include "panel/pan1_obj.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Far above the rounding of a period's text (6 significant digits of a 1-2-5 step come
// back within 1e-15), far below the distance between two periods an instrument offers.
constexpr double kSameRequestTolerance = 1e-9;

} // namespace

bool CPeriodTracker::SameRequest(double request, double reported)
{
    return std::fabs(request - reported) <= kSameRequestTolerance * std::fabs(reported);
}

void CPeriodTracker::Requesting(double seconds)
{
    ++m_nEpoch;
    if (m_known && !SameRequest(seconds, *m_known)) m_known.reset();
}

void CPeriodTracker::Forget()
{
    ++m_nEpoch;
    m_known.reset();
}

bool CReadingRecord::Keep(std::int32_t n, const std::int16_t* ch1, double range1,
                          const std::int16_t* ch2, double range2, std::optional<double> period,
                          std::uint64_t periodEpoch, std::chrono::system_clock::time_point time)
{
    const std::int16_t* codes[2] = {ch1, ch2};
    const double ranges[2] = {range1, range2};
    n = std::clamp<std::int32_t>(n, 0, kSampleBufferSize);
    for (int c = 0; c < 2; ++c) {
        auto& buf = m_pCodes[c];
        if (codes[c] != nullptr && !buf)
            buf.reset(new (std::nothrow) std::int16_t[kSampleBufferSize]);
        if (codes[c] != nullptr && !buf) {
            m_bValid = false;
            return false;
        }
    }
    for (int c = 0; c < 2; ++c) {
        m_bChannel[c] = codes[c] != nullptr;
        m_dRange[c] = ranges[c];
        if (m_bChannel[c]) std::copy(codes[c], codes[c] + n, m_pCodes[c].get());
    }
    m_nCount = n;
    m_period = period;
    m_nPeriodEpoch = periodEpoch;
    m_time = time;
    m_bValid = true;
    ++m_nSerial;
    return true;
}

CReadingView CReadingRecord::View(std::string_view resource) const
{
    CReadingView view;
    view.resource = resource;
    view.time = m_time;
    view.count = m_bValid ? m_nCount : 0;
    view.period = m_period.value_or(0.0);
    for (int c = 0; c < 2; ++c) {
        if (!m_bValid || !m_bChannel[c]) continue;
        view.channel[c].codes = m_pCodes[c].get();
        view.channel[c].range = m_dRange[c];
    }
    return view;
}

const std::int16_t* CReadingRecord::Codes(int channel) const
{
    return channel >= 1 && channel <= 2 ? m_pCodes[channel - 1].get() : nullptr;
}
