// The driver's entry points: each checks its arguments, then sends a short sequence of SCPI
// and takes the answer apart through protocol.cpp. Nothing is thrown across this file's
// boundary: every body runs inside Guarded.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "mtq2718.h"
#include "protocol.h"
#include "session.h"
#include "status_text.h"
#include "visa_call.h"

// On Windows the module-definition file (mtq2718_32.def) names the exports: the plain
// names only, as the program looks them up.
#if defined(_WIN32)
#define MTQ2718_EXPORT
#else
#define MTQ2718_EXPORT __attribute__((visibility("default")))
#endif

using namespace mtq2718;

namespace {

// The two channels the instrument has; channel arguments are checked against 1 ... kChannels, and
// the fetch asks for channels 1 and 2 by number.
constexpr ViInt16 kChannels = 2;

// A ViBoolean can hold any byte, so a value such as 2 is refused instead of being read as true.
bool IsBoolean(ViBoolean b) { return b == VI_TRUE || b == VI_FALSE; }

std::string Channel(ViInt16 channel) { return std::to_string(channel); }

// Runs `body` on the session of `vi`, holding the session for the whole call.
template <typename Body> ViStatus OnSession(ViSession vi, Body&& body)
{
    // Find fails for a handle this driver did not open, and Guarded turns that failure, like any
    // other thrown from `body`, into the returned status. The lock is held from the first send to
    // the last read, so another thread's call cannot take this query's answer.
    return Guarded([&]() -> ViStatus {
        Session& session = Session::Find(vi);
        std::lock_guard lock(session.Mutex());
        return body(session);
    });
}

// A text answer to `query`, terminator removed.
std::string_view AskText(Session& session, std::string_view query)
{
    // The view points into the session's reusable Answer buffer and stays valid only until the
    // next read into that buffer.
    std::string& answer = session.Answer();
    session.Ask(query, kMaxTextAnswer, answer);
    return StripTerminator(answer);
}

// The data of one channel's FETCh? block, in `answer`.
std::string_view FetchBlock(Session& session, ViInt16 channel, std::string& answer)
{
    // Channel 1 sends "FETC1?". Accept clears the device and fails the call if the block is
    // refused. The returned view points into `answer`, so two blocks kept at once need two
    // buffers.
    session.Ask("FETC" + Channel(channel) + "?", kMaxBlockAnswer, answer);
    std::string_view data;
    session.Accept(ParseSampleBlock(answer, data));
    return data;
}

} // namespace

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_init(ViRsrc resourceName, ViBoolean idQuery,
                                              ViBoolean reset, ViPSession vi)
{
    // Arguments are checked before VISA is loaded or touched; `*vi` is then set to VI_NULL, so a
    // failed call leaves the caller a null handle.
    if (resourceName == nullptr) return VI_ERROR_PARAMETER1;
    if (!IsBoolean(idQuery)) return VI_ERROR_PARAMETER2;
    if (!IsBoolean(reset)) return VI_ERROR_PARAMETER3;
    if (vi == nullptr) return VI_ERROR_PARAMETER4;
    *vi = VI_NULL;
    return Guarded([&]() -> ViStatus {
        ViStatus openStatus = VI_SUCCESS;
        // openStatus keeps viOpen's warning, if any, to be returned once the checks below have
        // passed.
        Session& session = Session::Open(resourceName, openStatus);
        try {
            std::lock_guard lock(session.Mutex());
            if (idQuery == VI_TRUE) {
                const std::string_view identity = AskText(session, "*IDN?");
                // An identity shorter than the prefix yields a shorter substring, which compares
                // unequal and fails as well.
                if (identity.substr(0, kIdentityPrefix.size()) != kIdentityPrefix)
                    Fail(VI_ERROR_FAIL_ID_QUERY);
            }
            if (reset == VI_TRUE) session.Send("*RST");
        } catch (...) {
            // Any failure after opening discards the session, so no half-opened entry remains in
            // the registry. The handle is written only after this block, because `session` is gone
            // once Discard returns.
            session.Discard();
            throw;
        }
        *vi = session.Handle();
        return openStatus; // VI_SUCCESS, or viOpen's warning
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_timeOut(ViSession vi, ViInt32 ms)
{
    // Zero is allowed; a non-negative value keeps its meaning through the cast to unsigned.
    if (ms < 0) return VI_ERROR_PARAMETER2;
    return OnSession(vi, [&](Session& s) {
        s.SetTimeOut(static_cast<ViUInt32>(ms));
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_timeOut_Q(ViSession vi, ViPInt32 ms)
{
    if (ms == nullptr) return VI_ERROR_PARAMETER2;
    return OnSession(vi, [&](Session& s) {
        // VI_TMO_INFINITE and anything else beyond 32-bit signed: the longest time-out
        // that can be set again.
        const ViUInt32 value = s.TimeOut();
        // A stored time-out of 3,000,000,000 ms is reported as 2,147,483,647.
        constexpr auto kMax = static_cast<ViUInt32>(std::numeric_limits<ViInt32>::max());
        *ms = static_cast<ViInt32>(value > kMax ? kMax : value);
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_self_test(ViSession vi, ViPInt16 result,
                                                   ViChar message[256])
{
    if (result == nullptr) return VI_ERROR_PARAMETER2;
    if (message == nullptr) return VI_ERROR_PARAMETER3;
    return OnSession(vi, [&](Session& s) {
        long long code = 0;
        // The answer must be an integer in ViInt16's range, or the call fails and `result` stays
        // untouched. An answer of 5 gives "Self test failed: 5".
        s.Accept(ParseInteger(AskText(s, "*TST?"), std::numeric_limits<ViInt16>::min(),
                              std::numeric_limits<ViInt16>::max(), code));
        *result = static_cast<ViInt16>(code);
        CopyText(code == 0 ? std::string("Self test passed")
                           : "Self test failed: " + FormatNumber(code),
                 message);
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_reset(ViSession vi)
{
    return OnSession(vi, [&](Session& s) {
        s.Send("*RST");
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_error_query(ViSession vi, ViPInt32 errorNumber,
                                                     ViChar message[256])
{
    if (errorNumber == nullptr) return VI_ERROR_PARAMETER2;
    if (message == nullptr) return VI_ERROR_PARAMETER3;
    return OnSession(vi, [&](Session& s) {
        // The entry is parsed only to check its form and take its number. For -222,"Data out of
        // range", errorNumber gets -222 and `message` the whole line, quotes included.
        const std::string_view entry = AskText(s, "SYST:ERR?");
        ViInt32 number = 0;
        std::string text;
        s.Accept(ParseErrorEntry(entry, number, text));
        *errorNumber = number;
        CopyText(entry, message); // the entry as the instrument sent it
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_error_message(ViSession vi, ViStatus code,
                                                       ViChar message[256])
{
    if (message == nullptr) return VI_ERROR_PARAMETER3;
    // No session is looked up, so any status can be described without an open driver session.
    // Texts are tried in order: the driver's own, VISA's, a built-in table, then a generic line.
    return Guarded([&]() -> ViStatus {
        if (const std::string_view own = DriverStatusText(code); !own.empty()) {
            CopyText(own, message);
            return VI_SUCCESS;
        }
        // VISA's own text when a VISA is loaded and knows the status.
        if (const CVisaFunctions* visa = LoadedVisa()) {
            // The buffer is zeroed and its last byte forced to NUL, so the text stays bounded
            // whatever VISA leaves in it.
            ViChar desc[256] = {};
            const ViStatus got = visa->StatusDesc(vi, code, desc);
            desc[sizeof desc - 1] = '\0';
            // VISA's text is taken only from a successful call that recognised the status and gave
            // a non-empty description.
            if (got >= VI_SUCCESS && got != VI_WARN_UNKNOWN_STATUS && desc[0] != '\0') {
                CopyText(desc, message);
                return VI_SUCCESS;
            }
        }
        if (const std::string_view known = FallbackVisaStatusText(code); !known.empty()) {
            CopyText(known, message);
            return VI_SUCCESS;
        }
        char text[64];
        // A status of -1 gives "Unknown status 0xFFFFFFFF", with VI_WARN_UNKNOWN_STATUS returned.
        std::snprintf(text, sizeof text, "Unknown status 0x%08X", static_cast<unsigned>(code));
        CopyText(text, message);
        return VI_WARN_UNKNOWN_STATUS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_sampCount(ViSession vi, ViInt32 count, ViInt32 preTrigger)
{
    // The instrument judges the values (-222 in its queue for one it refuses).
    return OnSession(vi, [&](Session& s) {
        // A count of 1000 and a pre-trigger of 0 send "SAMP:COUN 1000,0". A refused value still
        // returns VI_SUCCESS here; the refusal appears only through mtq2718_error_query.
        s.Send("SAMP:COUN " + FormatNumber(static_cast<long long>(count)) + "," +
               FormatNumber(static_cast<long long>(preTrigger)));
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_sampCount_Q(ViSession vi, ViPInt32 count,
                                                     ViPInt32 preTrigger)
{
    if (count == nullptr) return VI_ERROR_PARAMETER2;
    if (preTrigger == nullptr) return VI_ERROR_PARAMETER3;
    return OnSession(vi, [&](Session& s) {
        ViInt32 c = 0;
        ViInt32 p = 0;
        // The parser requires a count of at least 1 and a pre-trigger below the count, otherwise
        // both outputs stay untouched.
        s.Accept(ParseCountPair(AskText(s, "SAMP:COUN?"), c, p));
        *count = c;
        *preTrigger = p;
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_sampTim(ViSession vi, ViReal64 seconds)
{
    // NaN and infinity are refused because FormatNumber would write them as text the instrument
    // does not take. 3e-6 sends "SAMP:TIM 3e-06".
    if (!std::isfinite(seconds)) return VI_ERROR_PARAMETER2;
    return OnSession(vi, [&](Session& s) {
        s.Send("SAMP:TIM " + FormatNumber(seconds));
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_sampTim_Q(ViSession vi, ViPReal64 seconds)
{
    if (seconds == nullptr) return VI_ERROR_PARAMETER2;
    return OnSession(vi, [&](Session& s) {
        double v = 0.0;
        s.Accept(ParsePositiveReal(AskText(s, "SAMP:TIM?"), v));
        *seconds = v;
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_range(ViSession vi, ViInt16 channel, ViReal64 volts)
{
    if (channel < 1 || channel > kChannels) return VI_ERROR_PARAMETER2;
    if (!std::isfinite(volts)) return VI_ERROR_PARAMETER3;
    return OnSession(vi, [&](Session& s) {
        // Channel 2 at 4 volts sends "SENS2:VOLT:RANG 4".
        s.Send("SENS" + Channel(channel) + ":VOLT:RANG " + FormatNumber(volts));
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_range_Q(ViSession vi, ViInt16 channel, ViPReal64 volts)
{
    if (channel < 1 || channel > kChannels) return VI_ERROR_PARAMETER2;
    if (volts == nullptr) return VI_ERROR_PARAMETER3;
    return OnSession(vi, [&](Session& s) {
        double v = 0.0;
        s.Accept(ParsePositiveReal(AskText(s, "SENS" + Channel(channel) + ":VOLT:RANG?"), v));
        *volts = v;
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_initImm(ViSession vi)
{
    return OnSession(vi, [&](Session& s) {
        s.Send("INIT");
        return VI_SUCCESS;
    });
}

MTQ2718_EXPORT ViStatus _VI_FUNC mtq2718_fetch_Q(ViSession vi, ViInt32 wanted, ViInt16 ch1[],
                                                 ViInt16 ch2[], ViPInt32 delivered)
{
    // A `wanted` of 0 is allowed: the blocks are still fetched and checked, nothing is written,
    // and `delivered` becomes 0. Either buffer may be null; with both null nothing is asked and 0
    // is delivered.
    if (wanted < 0) return VI_ERROR_PARAMETER2;
    if (delivered == nullptr) return VI_ERROR_PARAMETER5;
    return OnSession(vi, [&](Session& s) {
        // Both blocks are read and checked before either buffer is written.
        std::string_view data1;
        std::string_view data2;
        if (ch1 != nullptr) data1 = FetchBlock(s, 1, s.Answer());
        // Channel 2 reads into its own buffer because data1 is a view into Answer, and a second
        // read there would overwrite it.
        if (ch2 != nullptr) data2 = FetchBlock(s, 2, s.SecondAnswer());
        // Both channels come from the same acquisition: blocks of different lengths are
        // not the instrument's.
        if (ch1 != nullptr && ch2 != nullptr && data1.size() != data2.size())
            s.Accept(VI_ERROR_INV_RESPONSE);
        // Each channel gets min(samples in block, wanted). A 2000-byte block with `wanted` 500
        // writes 500 samples. When both channels are read, their lengths are equal, so the second
        // n matches the first.
        const auto limit = static_cast<std::size_t>(wanted);
        std::size_t n = 0;
        if (ch1 != nullptr) n = DecodeSamples(data1, ch1, limit);
        if (ch2 != nullptr) n = DecodeSamples(data2, ch2, limit);
        *delivered = static_cast<ViInt32>(n);
        return VI_SUCCESS;
    });
}
