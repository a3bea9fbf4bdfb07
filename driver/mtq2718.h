/* The MT Q2718 two-channel digitizer's instrument driver: libmtq2718_32.so (mtq2718_32.dll
 * on Windows). A C API only; every entry point returns a VISA status (negative: failure,
 * 0 or positive: success) and nothing else leaves the library.
 *
 * The session handle that mtq2718_init gives is the VISA instrument session itself. Text
 * buffers hold 256 characters, the terminating zero included. Parameter errors name the
 * argument by its place in the list, counting from 1: VI_ERROR_PARAMETER2 for a bad channel
 * of mtq2718_range, the session being parameter 1. A failing call leaves its output
 * arguments as they were, except mtq2718_init, which sets the session to VI_NULL. */
#ifndef MTQ2718_H
#define MTQ2718_H

#include "visa.h"

/* The driver's own status codes, from the instrument-driver error offset of the VISA
 * convention. The generic ones (VI_ERROR_PARAMETER1 ... 8, VI_ERROR_FAIL_ID_QUERY,
 * VI_ERROR_INV_RESPONSE) are in visa.h. */
#define MTQ2718_ERROR_VISA_NOT_FOUND (VI_INSTR_ERROR_OFFSET + 0x01L)   /* 0xBFFC0801 */
#define MTQ2718_ERROR_VISA_ENTRY_POINT (VI_INSTR_ERROR_OFFSET + 0x02L) /* 0xBFFC0802 */
#define MTQ2718_ERROR_NOT_SESSION (VI_INSTR_ERROR_OFFSET + 0x03L)      /* 0xBFFC0803 */
#define MTQ2718_ERROR_INTERNAL (VI_INSTR_ERROR_OFFSET + 0x04L)         /* 0xBFFC0804 */

#define MTQ2718_TEXT_SIZE 256

#if defined(__cplusplus)
extern "C" {
#endif

/* Opens a session: loads VISA, opens the resource, optionally checks the identification
 * (idQuery: the reply must begin with "MARVOLD-TESSIAN,Q2718") and resets (reset: *RST).
 * idQuery and reset are VI_TRUE or VI_FALSE. */
ViStatus _VI_FUNC mtq2718_init(ViRsrc resourceName, ViBoolean idQuery, ViBoolean reset,
                               ViPSession vi);
/* The session's I/O time-out in milliseconds (0 ... 2147483647). */
ViStatus _VI_FUNC mtq2718_timeOut(ViSession vi, ViInt32 ms);
ViStatus _VI_FUNC mtq2718_timeOut_Q(ViSession vi, ViPInt32 ms);
/* *TST?: result 0 passes; the message says "Self test passed" or "Self test failed: <n>". */
ViStatus _VI_FUNC mtq2718_self_test(ViSession vi, ViPInt16 result, ViChar message[256]);
ViStatus _VI_FUNC mtq2718_reset(ViSession vi);
/* One error-queue entry: its number (0: the queue is empty) and the entry as the instrument
 * sent it, e.g. -222,"Data out of range" (cut at 255 characters). */
ViStatus _VI_FUNC mtq2718_error_query(ViSession vi, ViPInt32 errorNumber, ViChar message[256]);
/* The text of a VISA or driver status. Works without a session (vi may be VI_NULL). */
ViStatus _VI_FUNC mtq2718_error_message(ViSession vi, ViStatus code, ViChar message[256]);
/* Samples per acquisition and, of them, samples before the trigger. */
ViStatus _VI_FUNC mtq2718_sampCount(ViSession vi, ViInt32 count, ViInt32 preTrigger);
ViStatus _VI_FUNC mtq2718_sampCount_Q(ViSession vi, ViPInt32 count, ViPInt32 preTrigger);
/* Sample period in seconds; the instrument takes the smallest of its steps at or above it. */
ViStatus _VI_FUNC mtq2718_sampTim(ViSession vi, ViReal64 seconds);
ViStatus _VI_FUNC mtq2718_sampTim_Q(ViSession vi, ViPReal64 seconds);
/* Input range of channel 1 or 2 in volts; the instrument takes the smallest that holds it. */
ViStatus _VI_FUNC mtq2718_range(ViSession vi, ViInt16 channel, ViReal64 volts);
ViStatus _VI_FUNC mtq2718_range_Q(ViSession vi, ViInt16 channel, ViPReal64 volts);
/* Starts an acquisition. */
ViStatus _VI_FUNC mtq2718_initImm(ViSession vi);
/* The last acquisition's samples, +-32767 = +- range, at most `wanted` per channel; a null
 * buffer skips its channel. `delivered`: the samples written to each buffer given. Without
 * a completed acquisition the instrument does not answer: VI_ERROR_TMO. */
ViStatus _VI_FUNC mtq2718_fetch_Q(ViSession vi, ViInt32 wanted, ViInt16 ch1[], ViInt16 ch2[],
                                  ViPInt32 delivered);

/* The entry points' types, for a program that looks them up by name. */
typedef ViStatus(_VI_FUNCH* mtq2718_init_fn)(ViRsrc resourceName, ViBoolean idQuery,
                                             ViBoolean reset, ViPSession vi);
typedef ViStatus(_VI_FUNCH* mtq2718_timeOut_fn)(ViSession vi, ViInt32 ms);
typedef ViStatus(_VI_FUNCH* mtq2718_timeOut_Q_fn)(ViSession vi, ViPInt32 ms);
typedef ViStatus(_VI_FUNCH* mtq2718_self_test_fn)(ViSession vi, ViPInt16 result,
                                                  ViChar message[256]);
typedef ViStatus(_VI_FUNCH* mtq2718_reset_fn)(ViSession vi);
typedef ViStatus(_VI_FUNCH* mtq2718_error_query_fn)(ViSession vi, ViPInt32 errorNumber,
                                                    ViChar message[256]);
typedef ViStatus(_VI_FUNCH* mtq2718_error_message_fn)(ViSession vi, ViStatus code,
                                                      ViChar message[256]);
typedef ViStatus(_VI_FUNCH* mtq2718_sampCount_fn)(ViSession vi, ViInt32 count, ViInt32 preTrigger);
typedef ViStatus(_VI_FUNCH* mtq2718_sampCount_Q_fn)(ViSession vi, ViPInt32 count,
                                                    ViPInt32 preTrigger);
typedef ViStatus(_VI_FUNCH* mtq2718_sampTim_fn)(ViSession vi, ViReal64 seconds);
typedef ViStatus(_VI_FUNCH* mtq2718_sampTim_Q_fn)(ViSession vi, ViPReal64 seconds);
typedef ViStatus(_VI_FUNCH* mtq2718_range_fn)(ViSession vi, ViInt16 channel, ViReal64 volts);
typedef ViStatus(_VI_FUNCH* mtq2718_range_Q_fn)(ViSession vi, ViInt16 channel, ViPReal64 volts);
typedef ViStatus(_VI_FUNCH* mtq2718_initImm_fn)(ViSession vi);
typedef ViStatus(_VI_FUNCH* mtq2718_fetch_Q_fn)(ViSession vi, ViInt32 wanted, ViInt16 ch1[],
                                                ViInt16 ch2[], ViPInt32 delivered);

#if defined(__cplusplus)
}
#endif

#endif
