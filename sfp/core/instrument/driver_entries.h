// The instrument driver's entry points as the program calls them: the driver's own
// published function types, and its file name on this platform.
#pragma once

#include "mtq2718.h"

namespace drv {
using InitFn = mtq2718_init_fn;
using TimeOutFn = mtq2718_timeOut_fn;
using TimeOutQFn = mtq2718_timeOut_Q_fn;
using SelfTestFn = mtq2718_self_test_fn;
using ResetFn = mtq2718_reset_fn;
using ErrorQueryFn = mtq2718_error_query_fn;
using ErrorMessageFn = mtq2718_error_message_fn;
using SampCountFn = mtq2718_sampCount_fn;
using SampCountQFn = mtq2718_sampCount_Q_fn;
using SampTimFn = mtq2718_sampTim_fn;
using SampTimQFn = mtq2718_sampTim_Q_fn;
using RangeFn = mtq2718_range_fn;
using RangeQFn = mtq2718_range_Q_fn;
using InitImmFn = mtq2718_initImm_fn;
using FetchQFn = mtq2718_fetch_Q_fn;
} // namespace drv

#if defined(_WIN32)
constexpr const char* kDriverFileName = "mtq2718_32.dll";
#else
constexpr const char* kDriverFileName = "libmtq2718_32.so";
#endif
