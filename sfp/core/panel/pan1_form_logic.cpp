#include "panel/pan1_form_logic.h"

#include "base/string_table.h"
#include "base/ui_services.h"
#include "instrument/instrument.h"
#include "instrument/report_error.h"
#include "panel/pan1_obj.h"
#include "panel/panel_host.h"
#include "panel/reading.h"
#include "panel/units.h"

namespace {

constexpr ColorRef kGridColor = 0x00808080u;

std::string UnitText(double value, int kind)
{
    char buf[kUnitTextSize];
    FormatUnitValue(value, kind, buf);
    return buf;
}

} // namespace

std::string TimeText(double seconds) { return UnitText(seconds, UNIT_TIME); }
std::string VoltageText(double volts) { return UnitText(volts, UNIT_VOLTAGE); }
std::string CountText(std::int32_t count) { return std::to_string(count); }

CPan1FormLogic::CPan1FormLogic(CPanelHost& host, CPan1Obj& owner) : m_host(host), m_owner(owner) {}

template <typename Group> bool CPan1FormLogic::Guarded(Group&& group)
{
    return RunInstrumentOperation(m_host.GetInstrument(), std::forward<Group>(group));
}

bool CPan1FormLogic::ReadSettings()
{
    // Settings are read afresh after a reset or a self test: whatever was known of the
    // period before is not any more.
    m_period.Forget();
    return Guarded([this](CInstrument& instr) {
        std::int32_t count = 0;
        instr.GetSampleCount(&count);
        m_strCount = CountText(count);
        double period = 0.0;
        instr.GetSamplePeriod(&period);
        m_period.Reported(period);
        m_strPeriod = TimeText(period);
        double range = 0.0;
        instr.GetRange(1, &range);
        m_strRange1 = VoltageText(range);
        instr.GetRange(2, &range);
        m_strRange2 = VoltageText(range);
    });
}

bool CPan1FormLogic::ApplyFocusedSetting(const std::function<int()>& focusedId)
{
    return Guarded([&](CInstrument& instr) {
        if (focusedId() == IDC_SAMPLE_COUNT) {
            instr.SetSampleCount(ParseLeadingInt(m_strCount.c_str()));
            std::int32_t count = 0;
            instr.GetSampleCount(&count);
            m_strCount = CountText(count);
        }
        if (focusedId() == IDC_SAMPLE_PERIOD) {
            const double request = ParseUnitValue(m_strPeriod.c_str(), UNIT_TIME);
            m_period.Requesting(request);
            instr.SetSamplePeriod(request);
            double period = 0.0;
            instr.GetSamplePeriod(&period);
            m_period.Reported(period);
            m_strPeriod = TimeText(period);
        }
        if (focusedId() == IDC_RANGE1) {
            instr.SetRange(1, ParseUnitValue(m_strRange1.c_str(), UNIT_VOLTAGE));
            double range = 0.0;
            instr.GetRange(1, &range);
            m_strRange1 = VoltageText(range);
        }
        if (focusedId() == IDC_RANGE2) {
            instr.SetRange(2, ParseUnitValue(m_strRange2.c_str(), UNIT_VOLTAGE));
            double range = 0.0;
            instr.GetRange(2, &range);
            m_strRange2 = VoltageText(range);
        }
    });
}

bool CPan1FormLogic::TakeReading(CReadingDisplay& display)
{
    const bool ch1 = m_bCh1 != 0;
    const bool ch2 = m_bCh2 != 0;
    std::int16_t* buf1 = ch1 ? m_owner.EnsureSampleBuffer(1) : nullptr;
    std::int16_t* buf2 = ch2 ? m_owner.EnsureSampleBuffer(2) : nullptr;
    if ((ch1 && buf1 == nullptr) || (ch2 && buf2 == nullptr)) {
        Ui().MessageBox(LoadSfpString(IDS_OUT_OF_MEMORY));
        return false;
    }

    double r1 = ParseUnitValue(m_strRange1.c_str(), UNIT_VOLTAGE);
    double r2 = ParseUnitValue(m_strRange2.c_str(), UNIT_VOLTAGE);
    double full = -1.0;
    if (ch1) full = r1;
    if (ch2 && r2 > full) full = r2;
    // No channel, or only negative ranges: the reading is not taken. A range of 0 V (also
    // what an unreadable text gives) goes on to the instrument, which coerces it, so the
    // operator sees what it made of the text; the rescaling then leaves the samples as
    // they are instead of dividing by zero.
    if (full < 0.0) return false;

    m_strAxisMin = VoltageText(-full);
    m_strAxisMax = VoltageText(full);

    return Guarded([&](CInstrument& instr) {
        if (ch1) instr.SetRange(1, r1);
        if (ch2) instr.SetRange(2, r2);
        if (ch1) instr.GetRange(1, &r1);
        if (ch2) instr.GetRange(2, &r2);
        m_strRange1 = VoltageText(r1);
        m_strRange2 = VoltageText(r2);

        std::int32_t n = ReadingCount(ParseLeadingInt(m_strCount.c_str()));
        instr.SetSampleCount(n);
        const double period = ParseUnitValue(m_strPeriod.c_str(), UNIT_TIME);
        m_period.Requesting(period);
        instr.SetSamplePeriod(period);
        display.SetGrid(kGridColor, static_cast<double>(n / 5), 0, 0.0, 16384.0, 1, -32768.0);
        instr.Initiate();
        const std::int32_t wanted = n;
        instr.Fetch(&n, buf1, buf2);
        // The buffers hold `wanted` samples: a count beyond that is not believed.
        if (n > wanted) n = wanted;
        if (n < 0) n = 0;
        // The codes as the instrument delivered them, before the display's rescaling.
        m_reading.Keep(n, buf1, r1, buf2, r2, m_period.Known(), m_period.Epoch(),
                       std::chrono::system_clock::now());

        display.SetAxisRange(0.0, static_cast<double>(n), -32768.0, 65536.0);
        // Both channels are drawn on the common axis, where 32767 is the full scale.
        display.SetUnits(m_period.Known().value_or(0.0), full > 0.0 ? full / 32767.0 : 0.0);
        for (std::int32_t k = 1; k <= 4; ++k)
            display.ShowTrace(k, false);
        if (ch1) {
            RescaleToCommonAxis(buf1, n, r1, full);
            display.ShowTrace(1, true);
            display.SetTraceInt16(1, n, buf1);
        }
        if (ch2) {
            RescaleToCommonAxis(buf2, n, r2, full);
            display.ShowTrace(2, true);
            display.SetTraceInt16(2, n, buf2);
        }
        m_strCount = CountText(n);
    });
}

bool CPan1FormLogic::LastReadingCsv(std::string& out)
{
    if (!m_reading.HasReading()) return false;
    if (!m_reading.Period()) {
        // The reading asked for a period the instrument never reported. Its answer now is
        // the reading's period only while nothing has asked for another one since.
        if (m_reading.PeriodEpoch() != m_period.Epoch()) {
            Ui().MessageBox(LoadSfpString(IDS_PERIOD_UNKNOWN));
            return false;
        }
        double period = 0.0;
        if (!Guarded([&](CInstrument& instr) { instr.GetSamplePeriod(&period); })) return false;
        m_period.Reported(period);
        m_reading.ResolvePeriod(period);
    }
    AppendReadingCsv(out, m_reading.View(m_host.GetResourceName()));
    return true;
}
