// A VISA library that went no further than its first entry point, as a half-removed or
// half-installed vendor VISA leaves behind: it loads, but is no usable VISA.
#include "visa.h"

extern "C" ViStatus _VI_FUNC viOpenDefaultRM(ViPSession vi)
{
    if (vi != nullptr) *vi = VI_NULL;
    return VI_ERROR_SYSTEM_ERROR;
}
