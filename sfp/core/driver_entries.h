// The instrument driver's entry points as the program calls them: every one returns a
// VISA status and takes the session first (but the opening call); text buffers hold
// kDriverTextSize characters.
#pragma once

#include "visa.h"

namespace drv {
using InitFn = ViStatus(_VI_FUNCH*)(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset, ViPSession vi);
using TimeOutFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViInt32 ms);
using TimeOutQFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViPInt32 ms);
using SelfTestFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViPInt16 result, ViChar message[]);
using ResetFn = ViStatus(_VI_FUNCH*)(ViSession vi);
using ErrorQueryFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViPInt32 errorNumber, ViChar message[]);
using ErrorMessageFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViStatus code, ViChar message[]);
using SampCountFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViInt32 count, ViInt32 preTrigger);
using SampCountQFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViPInt32 count, ViPInt32 preTrigger);
using SampTimFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViReal64 seconds);
using SampTimQFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViPReal64 seconds);
using RangeFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViInt16 channel, ViReal64 volts);
using RangeQFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViInt16 channel, ViPReal64 volts);
using InitImmFn = ViStatus(_VI_FUNCH*)(ViSession vi);
using FetchQFn = ViStatus(_VI_FUNCH*)(ViSession vi, ViInt32 wanted, ViInt16 ch1[], ViInt16 ch2[], ViPInt32 delivered);
} // namespace drv

/// The driver's file name on this platform.
#if defined(_WIN32)
constexpr const char* kDriverFileName = "mtq2718_32.dll";
#else
constexpr const char* kDriverFileName = "libmtq2718_32.so";
#endif
