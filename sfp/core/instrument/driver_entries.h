// The instrument driver as the program loads it: its published header (the function types
// of its entry points, mtq2718_<name>_fn) and its file name on this platform.
#pragma once

#include "mtq2718.h"

#if defined(_WIN32)
constexpr const char* kDriverFileName = "mtq2718_32.dll";
#else
constexpr const char* kDriverFileName = "libmtq2718_32.so";
#endif
