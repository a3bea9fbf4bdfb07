// What the measurements window shows, as texts: the table of the last reading's
// measurements (a row per measurement, a column per channel and one for the values between
// the channels), the statistics over the readings since the last reset, and the same as
// tab-separated text for the clipboard and as CSV for a file; and, for "show levels", the
// levels and crossings in the display's coordinates. The window only moves these into its
// controls.
#pragma once

#include "display/levels_overlay.h"
#include "display/xy_cursors.h"
#include "measure/measure_statistics.h"
#include "measure/measurements.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CReadingRecord;

/// @brief A table of texts: column headers and rows of cells, each row as wide as the
/// headers.
struct CTextGrid {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;

    friend bool operator==(const CTextGrid&, const CTextGrid&) = default;
};

/// The grid as tab-separated lines, headers first, each line ended by a newline: what a
/// spreadsheet or a text editor takes from the clipboard. A tab or line break inside a cell
/// becomes a blank, so the columns stay where they are.
std::string GridAsTabText(const CTextGrid& grid);

/// Readout | Value: t1, t2, Δt, 1/Δt, V1, V2, ΔV, and each channel at t1, at t2 and the
/// difference, as the display's corner shows them; a pair of cursors that is off says so.
CTextGrid CursorReadoutGrid(const CXYCursorReadout& readout);

/// @brief The measurements of the last reading and their statistics, as texts.
class CMeasureSheet {
public:
    /// Which samples of a reading are measured.
    enum EGate {
        GATE_RECORD,  ///< the whole record (the default)
        GATE_SHOWN,   ///< the part the display shows
        GATE_CURSORS, ///< the samples between the two time cursors
    };

    /// Where the gates other than the whole record lie, in sample indices of the record
    /// (x as the display draws it): the display's visible window, and the two time cursors
    /// while they are on.
    struct CGateSpans {
        double dShownFirst = 0.0;
        double dShownLast = 0.0;
        std::optional<double> cursor1;
        std::optional<double> cursor2;
    };

    void SetGate(EGate gate) { m_gate = gate; }
    EGate Gate() const { return m_gate; }

    /// Measures the reading in the gate chosen. addToStatistics counts it in the
    /// statistics: a reading the sheet has not counted yet. Without a reading every value
    /// says so.
    void Measure(const CReadingRecord& reading, const CGateSpans& spans, bool addToStatistics);
    void ResetStatistics() { m_statistics.Reset(); }

    /// Measurement | Ch. 1 | Ch. 2 | Ch. 1-2: a value with the digits the data supports,
    /// or the reason there is none.
    CTextGrid Values() const;
    /// Measurement | Channel | Current | Min | Max | Mean | σ | n, for every measurement
    /// of both channels and of the pair.
    CTextGrid Statistics() const;
    /// The measurements and their statistics for other programs, as mtq2718-capture
    /// writes them (AppendMeasureCsv): a row per channel and measurement with plain decimal
    /// SI numbers; a value left empty has its reason in the note.
    std::string Csv() const;

    /// The levels and crossings of each channel with levels, in the display's coordinates
    /// (y on the common volt scale the panel draws both channels on, x the sample index).
    CLevelsOverlay LevelsOverlay() const;

    const CMeasurements& Results() const { return m_results; }
    const CMeasureStatistics& StatisticsOf() const { return m_statistics; }

private:
    EGate m_gate = GATE_RECORD;
    bool m_bMeasured = false;            // a reading was measured
    const char* m_pGateReason = nullptr; // the gate cannot be used: every value says why
    CMeasurements m_results;
    CMeasureStatistics m_statistics;
    double m_dPeriod = 0.0; // of the reading measured; 0 when unknown
    double m_dFull = 0.0;   // the display's full scale in volts: the larger range in it
};
