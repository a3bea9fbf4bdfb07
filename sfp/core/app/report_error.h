// Turns the status of a failed instrument operation into messages for the operator.
#pragma once

#include "app/app_state.h"

/// A faulty driver that never reports an empty queue still ends the report after this
/// many entries; a real instrument's queue is far shorter.
constexpr int kMaxReportedErrors = 100;

/// Stops timer 1, shows what the status means, and starts timer 1 again. Raises nothing.
void ReportInstrumentError(CSfpAppState& app, ViStatus status);
