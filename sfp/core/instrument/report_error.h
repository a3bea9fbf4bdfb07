// Turns the status of a failed instrument operation into messages for the operator, and
// runs a group of instrument operations with that report.
#pragma once

#include "instrument/instrument.h"

#include <utility>

/// A faulty driver that never reports an empty queue still ends the report after this
/// many entries; a real instrument's queue is far shorter.
constexpr int kMaxReportedErrors = 100;

/// Stops timer 1, shows what the status means (asking instrument for the texts; null: no
/// instrument to ask, nothing shown), and starts timer 1 again. Raises nothing.
void ReportInstrumentError(CInstrument* instrument, ViStatus status);

/// One instrument operation with its report: a group of operations that belong together
/// (a refresh, a reading, a menu command) runs on the instrument; the first that fails
/// raises CUserException, which skips the rest of the group, runs onFailure (so that, say,
/// the wait cursor is back before any message) and reports the status the instrument kept.
/// True when the group ran to its end; false after a report, and false at once when there
/// is no instrument. Templates, not std::function: a reading runs every 300 ms and must
/// not allocate.
template <typename Group, typename OnFailure>
bool RunInstrumentOperation(CInstrument* instrument, Group&& group, OnFailure&& onFailure)
{
    if (instrument == nullptr) return false;
    try {
        group(*instrument);
        return true;
    } catch (const CUserException&) {
        onFailure();
        ReportInstrumentError(instrument, instrument->GetStatus());
        return false;
    }
}

template <typename Group> bool RunInstrumentOperation(CInstrument* instrument, Group&& group)
{
    return RunInstrumentOperation(instrument, std::forward<Group>(group), [] {});
}
