// What the main panel form does with the instrument: the settings it shows, the one
// setting Enter applies, and a reading from programming the instrument to handing the
// samples to the waveform display. The wx form only moves these fields to and from its
// controls.
#pragma once

#include "base/colors.h"
#include "panel/dialog_template.h"
#include "panel/reading_record.h"

#include <cstdint>
#include <functional>
#include <string>

class CPanelHost;
class CPan1Obj;
class CInstrument;

/// @brief What a reading asks of the waveform display.
class CReadingDisplay {
public:
    virtual ~CReadingDisplay() = default;
    virtual void SetGrid(ColorRef gridColor, double xGridStep, std::int32_t xMinorTicks,
                         double xGridOrigin, double yGridStep, std::int32_t yMinorTicks,
                         double yGridOrigin) = 0;
    virtual void SetAxisRange(double xStart, double xSpan, double yStart, double ySpan) = 0;
    virtual void ShowTrace(std::int32_t slot, bool show) = 0;
    virtual void SetTraceInt16(std::int32_t slot, std::int32_t count,
                               const std::int16_t* samples) = 0;
    /// The reading's units for the cursors' readout: seconds per sample (0 while the
    /// instrument has not reported its period) and volts per code of the common axis.
    virtual void SetUnits(double /*secondsPerSample*/, double /*voltsPerCode*/) {}
};

/// @brief A display that is told nothing: readings without a window (a console program,
/// and the tests of what a reading does to the instrument).
class CNoReadingDisplay final : public CReadingDisplay {
public:
    void SetGrid(ColorRef, double, std::int32_t, double, double, std::int32_t, double) override {}
    void SetAxisRange(double, double, double, double) override {}
    void ShowTrace(std::int32_t, bool) override {}
    void SetTraceInt16(std::int32_t, std::int32_t, const std::int16_t*) override {}
};

/// @brief The panel form's fields and its instrument sequences, free of any toolkit.
class CPan1FormLogic {
public:
    CPan1FormLogic(CPanelHost& host, CPan1Obj& owner);

    /// Count, period and both ranges from the instrument into the fields. False (after the
    /// report) when an instrument operation failed; the fields read so far keep their texts.
    bool ReadSettings();
    /// Enter: the setter and getter of the one setting whose edit has the focus.
    /// focusedId is asked afresh for each of the four tests, as the focus may move while a
    /// message box is up. False (after the report) when an instrument operation failed.
    bool ApplyFocusedSetting(const std::function<int()>& focusedId);
    /// One reading, after the fields were read from the controls. True when it ran to the
    /// end, so that the fields go back to the controls. The reading is also kept, as the
    /// instrument delivered it, for LastReadingCsv.
    bool TakeReading(CReadingDisplay& display);

    /// True once a reading has been kept.
    bool HasReading() const { return m_reading.HasReading(); }
    const CReadingRecord& LastReading() const { return m_reading; }
    /// Appends the last reading as CSV. When its sample period was not known at the time,
    /// and nothing may have changed the instrument's period since, the instrument is asked
    /// for it now (outside the reading). False, after telling the operator why, when the
    /// period cannot be learned any more or the instrument fails; false and silent when
    /// there is no reading.
    bool LastReadingCsv(std::string& out);

    // The fields the form exchanges with its controls.
    std::string m_strPeriod;
    std::string m_strRange1;
    std::string m_strRange2;
    std::int32_t m_bCh1 = 0;
    std::int32_t m_bCh2 = 0;
    std::string m_strAxisMin;
    std::string m_strAxisMax;
    std::string m_strCount;

private:
    /// Runs group on the instrument; a failure is reported. A template rather than a
    /// std::function, whose captures would cost an allocation per reading.
    template <typename Group> bool Guarded(Group&& group);

    CPanelHost& m_host;
    CPan1Obj& m_owner;
    CPeriodTracker m_period;
    CReadingRecord m_reading;
};

/// Text of a value in engineering units, and of a count.
std::string TimeText(double seconds);
std::string VoltageText(double volts);
std::string CountText(std::int32_t count);
