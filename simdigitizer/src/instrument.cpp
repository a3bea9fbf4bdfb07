// Instrument: the digitizer's settings, coercion by its step tables, and acquisitions.
#include "instrument.h"

#include <algorithm>
#include <cmath>

namespace simdig {
namespace {

// Requests that differ from a step by rounding only (a period typed as "0.00001" or
// computed as 2 * 5e-6) still take that step.
constexpr double kRelTolerance = 1e-9;

template <std::size_t N>
std::optional<double> SmallestStepAtOrAbove(const std::array<double, N>& steps, double v)
{
    if (!(v > 0.0)) return std::nullopt; // also rejects NaN
    for (double step : steps)
        if (step >= v * (1.0 - kRelTolerance)) return step;
    return std::nullopt;
}

template <typename T> T PickLimit(Limit which, T min, T max, T def)
{
    switch (which) {
    case Limit::Min:
        return min;
    case Limit::Max:
        return max;
    case Limit::Def:
        return def;
    }
    return def;
}

} // namespace

std::optional<double> CoerceRange(double volts) { return SmallestStepAtOrAbove(kRanges, volts); }

std::optional<double> CoercePeriod(double seconds)
{
    return SmallestStepAtOrAbove(kPeriods, seconds);
}

Instrument::Instrument(const Config& cfg)
    : m_cfg(cfg), m_synthesis{ChannelSynthesis(cfg.input[0]), ChannelSynthesis(cfg.input[1])}
{
    for (const auto& [code, text] : cfg.faults.preloadedErrors)
        m_errors.Push(code, text);
    Reset();
}

std::string Instrument::Identity() const
{
    return "MARVOLD-TESSIAN,Q2718," + m_cfg.serial + "," + m_cfg.firmware;
}

void Instrument::Reset()
{
    m_dRange.fill(kDefaultRange);
    m_dPeriod = kDefaultPeriod;
    m_nCount = kDefaultCount;
    m_nPreTrigger = 0;
    Abort();
    m_nStarted = 0;
}

int Instrument::SelfTest()
{
    if (!m_cfg.faults.selfTestFails) return 0;
    m_errors.Push(err::SelfTestFailed);
    return 1;
}

bool Instrument::SetRange(int channel, double volts)
{
    const auto step = CoerceRange(volts);
    if (!step) {
        m_errors.Push(err::DataOutOfRange);
        return false;
    }
    if (*step != m_dRange[channel - 1]) InvalidateData();
    m_dRange[channel - 1] = *step;
    return true;
}

double Instrument::RangeLimit(Limit which)
{
    return PickLimit(which, kRanges.front(), kRanges.back(), kDefaultRange);
}

bool Instrument::SetPeriod(double seconds)
{
    const auto step = CoercePeriod(seconds);
    if (!step) {
        m_errors.Push(err::DataOutOfRange);
        return false;
    }
    if (*step != m_dPeriod) InvalidateData();
    m_dPeriod = *step;
    return true;
}

double Instrument::PeriodLimit(Limit which)
{
    return PickLimit(which, kPeriods.front(), kPeriods.back(), kDefaultPeriod);
}

long Instrument::CountLimit(Limit which) { return PickLimit(which, 1L, kMaxCount, kDefaultCount); }

long Instrument::PreTriggerLimit(Limit which) const
{
    return PickLimit(which, 0L, m_nCount - 1, 0L);
}

bool Instrument::SetCount(double count, std::optional<double> preTrigger)
{
    // Checked as doubles first, so no out-of-range value is ever converted to an integer.
    const double c = std::round(count);
    const double p = preTrigger ? std::round(*preTrigger) : 0.0;
    if (!(c >= 1.0 && c <= kMaxCount) || (preTrigger && !(p >= 0.0 && p <= c - 1.0))) {
        m_errors.Push(err::DataOutOfRange);
        return false;
    }
    const long newCount = static_cast<long>(c);
    const long newPre = preTrigger ? static_cast<long>(p) : std::min(m_nPreTrigger, newCount - 1);
    if (newCount != m_nCount || newPre != m_nPreTrigger) InvalidateData();
    m_nCount = newCount;
    m_nPreTrigger = newPre;
    return true;
}

void Instrument::Initiate(Clock::time_point now)
{
    Update(now);
    if (Running(now)) {
        m_errors.Push(err::InitIgnored);
        return;
    }
    m_bAcquired = true;
    m_tEnd = now;
    if (!m_cfg.instant) {
        const std::chrono::duration<double> length(static_cast<double>(m_nCount) * m_dPeriod);
        m_tEnd += std::chrono::duration_cast<Clock::duration>(length);
    }
    // Only the acquisition's number is kept: its noise follows from it (see SignalSource),
    // so the samples are computed by the fetches that ask for them and INIT costs nothing.
    m_nAcquisition = m_nStarted++;
}

void Instrument::Abort()
{
    InvalidateData();
    Update(Clock::now());
}

void Instrument::InvalidateData() { m_bAcquired = false; }

bool Instrument::Running(Clock::time_point now) const { return m_bAcquired && now < m_tEnd; }

bool Instrument::DataReady(Clock::time_point now) const { return m_bAcquired && now >= m_tEnd; }

unsigned Instrument::StatusByte() const
{
    unsigned stb = 0;
    if (m_errors.Count() > 0) stb |= 0x04;
    if ((m_errors.PeekEsr() & m_nEse) != 0) stb |= 0x20;
    if (stb != 0) stb |= 0x40;
    return stb;
}

void Instrument::ArmOperationComplete(Clock::time_point now)
{
    m_bOpcArmed = true;
    Update(now);
}

void Instrument::Update(Clock::time_point now)
{
    if (m_bOpcArmed && !Running(now)) {
        m_errors.SetEsrBits(ErrorQueue::kEsrOpc);
        m_bOpcArmed = false;
    }
}

} // namespace simdig
