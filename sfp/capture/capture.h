// One run of mtq2718-capture: the panel's connection sequence, the panel's settings and
// Take Reading logic over the instrument it found, and the readings as CSV.
#pragma once

#include "capture_options.h"

#include <atomic>
#include <cstdio>

class CConsoleUi;

/// Connects, programs the instrument with the settings given (each as Enter would apply
/// it: the setter, then the getter, whose value the readings use), takes the readings and
/// writes them. ui becomes the installed screen services for the run. standardOutput is
/// where "-o -" writes; stop, once set (by a stop request), ends the run before the next reading.
/// Returns a CaptureExit status.
int RunCapture(const CCaptureOptions& options, CConsoleUi& ui, std::FILE* standardOutput,
               const std::atomic<bool>& stop);
