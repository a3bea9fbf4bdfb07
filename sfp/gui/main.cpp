// mtq2718sfp: the soft front panel of the MT Q2718 digitizer.
#include "app.h"

wxIMPLEMENT_APP(CSfpApp);
