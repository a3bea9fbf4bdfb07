#include "instrument/non_live_instrument.h"

#include "base/ui_services.h"

CNonLiveInstrument::~CNonLiveInstrument() = default;

void CNonLiveInstrument::Reset() { Ui().MessageBox("This is my NON LIVE RESET"); }
