// A reading as the panel keeps it, as the measurements take it.
#pragma once

#include "export/reading_csv.h"
#include "measure/measurements.h"

/// The measurements' input of a reading: its codes and ranges as the instrument delivered
/// them, its count, and its sample period (0 while unknown: then no times). The readings
/// have no pre-trigger samples: sample 0 is at 0 s, as in their CSV.
CMeasureInput MeasureInputOf(const CReadingView& reading);
