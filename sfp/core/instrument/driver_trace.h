// The driver trace: with "mtq2718sfp --trace FILE" (or MTQ2718SFP_TRACE=FILE; "-" is
// standard error) every call of a driver entry point leaves one line,
//
//   <µs since the program started> us <duration> us <entry point>(<arguments>) = <status>
//
// e.g. "   1523410 us    2213 us mtq2718_range(vi=1, channel=1, volts=8) = VI_SUCCESS
// (0x00000000)". Arguments are named as in the driver's header; what an entry point wrote
// for the program (*count=1000, *message="...") is shown when it succeeded. Texts are C
// string literals, cut after 256 bytes. With a vendor's VISA below the driver this is what
// the program asked of the instrument, whatever that VISA traces itself.
//
// A traced call goes through TracedDriverCall, which times it and writes the line after it;
// when no trace is open it is the plain call. The trace never changes what the program sends
// or what a call returns.
#pragma once

#include "instrument/driver_entries.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <type_traits>

/// @brief A channel's sample buffer handed to mtq2718_fetch_Q: traced as given or NULL,
/// never its samples.
struct CSampleBuffer {
    ViInt16* pSamples;
};

/// @brief A text the program hands to the driver (the resource name): traced as it goes in.
struct CInputText {
    ViChar* pText;
};

/// The environment variable that asks for the trace when the command line does not.
constexpr const char* kDriverTraceVariable = "MTQ2718SFP_TRACE";

/// Starts the trace that was asked for: the switch's file, else the environment variable's;
/// nothing when neither names one. A file that cannot be written is said in one diagnostic
/// line, and the program goes on without a trace.
void StartRequestedDriverTrace(const std::string& switchPath);

/// Starts writing the trace to path ("-": standard error), replacing a trace already open.
/// False, with the reason, when the file cannot be written; there is no trace then.
bool StartDriverTrace(const std::string& path, std::string& reason);
/// Ends the trace (a file is closed).
void StopDriverTrace();
bool DriverTraceOn();

/// Appends bytes as the body of a C string literal: printable ASCII as it is, \" \\ \n \r \t,
/// every other byte as a three-digit octal escape.
void AppendCLiteral(std::string& out, const char* data, std::size_t count);

/// @brief One line of the trace, argument by argument, in the entry point's order.
class CDriverTraceLine {
public:
    CDriverTraceLine(const char* entry, ViStatus status);

    void Add(CSampleBuffer buffer);
    void Add(CInputText text);
    /// A number, or what a pointer points to once the call has written it; a char pointer
    /// is a text the entry point filled (at most 256 characters are read).
    template <typename T> void Add(T value)
    {
        if constexpr (std::is_pointer_v<T>) {
            if constexpr (std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>)
                OutputText(value);
            else
                Output(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            AddReal(static_cast<double>(value));
        } else if constexpr (std::is_signed_v<T>) {
            AddSigned(static_cast<long long>(value));
        } else {
            AddUnsigned(static_cast<unsigned long long>(value));
        }
    }

    /// Writes the line; a trace that cannot be written is said once and ended.
    void Write(std::chrono::steady_clock::time_point begin,
               std::chrono::steady_clock::time_point end) noexcept;

private:
    // An output: "*name=value" when the call succeeded, "name=NULL" when there was no
    // place for it, and left out when the call failed (the driver leaves it as it was).
    template <typename T> void Output(T* value)
    {
        if (value == nullptr) {
            Begin(false);
            m_strArgs += "NULL";
        } else if (m_status >= 0) {
            m_bOutput = true;
            Add(*value);
        } else {
            ++m_nArg;
        }
    }
    void Begin(bool output = false); // ", " and the next argument's name with "="
    void AddReal(double value);
    void AddSigned(long long value);
    void AddUnsigned(unsigned long long value);
    void OutputText(const char* text);

    ViStatus m_status;
    const char* m_entry;
    const char* const* m_names = nullptr; // the entry point's argument names, or null
    std::size_t m_nArg = 0;
    bool m_bOutput = false; // the value being added is one the call wrote
    std::string m_strArgs;
};

/// Calls an entry point with its arguments (a CSampleBuffer or CInputText is handed on as
/// its pointer); when the trace is on, the call's line is written after it.
template <typename Fn, typename... Args>
ViStatus TracedDriverCall(const char* entry, Fn fn, Args... args)
{
    auto pass = [](auto a) {
        if constexpr (std::is_same_v<decltype(a), CSampleBuffer>) {
            return a.pSamples;
        } else if constexpr (std::is_same_v<decltype(a), CInputText>) {
            return a.pText;
        } else {
            return a;
        }
    };
    if (!DriverTraceOn()) return fn(pass(args)...);
    const auto begin = std::chrono::steady_clock::now();
    const ViStatus status = fn(pass(args)...);
    const auto end = std::chrono::steady_clock::now();
    try {
        CDriverTraceLine line(entry, status);
        (line.Add(args), ...);
        line.Write(begin, end);
    } catch (...) {
        // Out of memory for the line: the line is lost, the call's result is not.
    }
    return status;
}
