// Texts of measured values with only the digits the data supports: for the operator in
// engineering units (the panel's unit texts), and for other programs as plain decimal SI.
#pragma once

#include "measure/measurements.h"

#include <string>

/// The value in engineering units with digits down to resolution ("3.2001 V", "1.00000 kHz",
/// "25.01 %", "12 " for a count); resolution 0 gives six significant digits. Decimal point
/// whatever the locale.
std::string FormatMeasureValue(MeasureQuantity quantity, double value, double resolution);
/// A measurement's text: its value as above, or its reason when it has none.
std::string FormatMeasurement(MeasureId id, const CMeasurement& m);
/// A plain decimal number in SI units without prefix or exponent, with digits down to
/// resolution ("0.00100000", "-2.0001"), for CSV; resolution 0 gives the shortest text
/// that reads back to the same double.
std::string FormatMeasurePlain(double value, double resolution);
