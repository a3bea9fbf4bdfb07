// The measurements of a run's readings as CSV for other programs: one row per channel and
// measurement, plain decimal numbers in SI units.
#pragma once

#include "measure/measure_statistics.h"

#include <string>

/// The header of the measurements' CSV.
extern const char kMeasureCsvHeader[];

/// Appends the header and one row per measurement: channel 1's, channel 2's, then "1-2"
/// for delay and phase. value is the last reading's, min to count the statistics over the
/// readings that gave a value; note holds the reason when there is no value, or one that
/// qualifies it.
void AppendMeasureCsv(std::string& out, const CMeasureStatistics& statistics);
