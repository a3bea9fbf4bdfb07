// The I/O trace: with SIMVISA_TRACE=FILE (or "-" for standard error) every call into the
// library leaves one line, whoever the client is (the panel, the driver, PyVISA):
//
//   <µs since the library was loaded> us <duration> us vi=<session> <function>(<arguments>)
//       = <status name> (<status number>)
//
// Bytes and texts are C string literals ("\n", "\"", "\000", "\377"), cut after 256 bytes
// with "..." behind the closing quote; a buffer's full count stands before it in brackets:
// buf=[40008]"#540000\000\001..."... Outputs (*retCnt, *vi, an attribute's value) are given
// after the call, and only where the call wrote them.
//
// An export traces itself in two lines: a TraceCall made first, with a describer that
// writes the arguments, and the Guarded() overload that takes the call (visa_api.cpp):
//
//   auto trace = simvisa::Trace("viReadSTB", vi, [&](simvisa::TraceLine& line) {
//       line.Out("status", status);
//   });
//   return Guarded(trace, [&]() -> ViStatus { ... });
//
// The describer runs only when the trace is on, after the call. Tracing never changes what
// a call does or returns: a trace that cannot be written is said once on standard error and
// then left alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "visa.h"

namespace simvisa {

/// @brief The arguments of one traced call, written as text.
class TraceLine {
public:
    /// True when the call succeeded (status 0 or above): outputs are worth reading.
    explicit TraceLine(bool succeeded) : m_bSucceeded(succeeded) {}
    bool Succeeded() const { return m_bSucceeded; }

    /// The session shown for the line, when it is known only after the call (viOpenDefaultRM).
    void SetSession(ViObject session) { m_session = session; }
    ViObject Session() const { return m_session; }

    TraceLine& Number(const char* name, std::int64_t value);
    TraceLine& Hex(const char* name, std::uint64_t value);
    /// A NUL-terminated text, read at most 256 bytes (and one more to see whether it goes on).
    TraceLine& Text(const char* name, const char* text);
    /// A buffer of count bytes, of which the first 256 are shown.
    TraceLine& Bytes(const char* name, const void* data, std::size_t count);
    TraceLine& Attribute(const char* name, ViAttr attribute);
    TraceLine& Status(const char* name, ViStatus status);
    /// "*name=value" when the call succeeded and the pointer is not null.
    template <typename T> TraceLine& Out(const char* name, const T* value)
    {
        if (m_bSucceeded && value != nullptr) Number(Star(name).c_str(), *value);
        return *this;
    }
    /// "*name=text" for a text the call filled, when it succeeded.
    TraceLine& OutText(const char* name, const char* text)
    {
        if (m_bSucceeded && text != nullptr) Text(Star(name).c_str(), text);
        return *this;
    }

    const std::string& Arguments() const { return m_strArgs; }

private:
    static std::string Star(const char* name) { return std::string("*") + name; }
    void Begin(const char* name);

    bool m_bSucceeded;
    ViObject m_session = VI_NULL;
    std::string m_strArgs;
};

/// Appends bytes as the body of a C string literal: printable ASCII as it is, \" \\ \n \r \t,
/// every other byte as a three-digit octal escape (never ambiguous with a following digit).
void AppendCLiteral(std::string& out, const unsigned char* data, std::size_t count);
/// The status as "NAME (0xXXXXXXXX)", or the number alone for a status this library does
/// not know.
std::string StatusText(ViStatus status);

/// True when SIMVISA_TRACE names a trace that is open. Cheap when the trace is off.
bool TraceOn();
/// Reads SIMVISA_TRACE again (the first resource-manager session does, as the configuration
/// is read then): a new name opens a new trace, an empty or missing one ends it.
void ConfigureTrace();
/// Writes one line; one line never mixes with another thread's.
void WriteTrace(std::chrono::steady_clock::time_point begin,
                std::chrono::steady_clock::time_point end, ViObject session, const char* function,
                const TraceLine& line, ViStatus status) noexcept;

/// @brief One traced call: the clock starts when it is made, End() writes the line.
template <typename Describe> class TraceCall {
public:
    TraceCall(const char* function, ViObject session, Describe describe)
        : m_function(function), m_session(session), m_describe(std::move(describe)),
          m_begin(std::chrono::steady_clock::now())
    {
    }

    /// Writes the call's line when the trace is on; returns the status unchanged.
    ViStatus End(ViStatus status) noexcept
    {
        if (!TraceOn()) return status;
        const auto end = std::chrono::steady_clock::now();
        try {
            TraceLine line(status >= VI_SUCCESS);
            line.SetSession(m_session);
            m_describe(line);
            WriteTrace(m_begin, end, line.Session(), m_function, line, status);
        } catch (...) {
            // Out of memory while describing: the call's own result still stands.
        }
        return status;
    }

private:
    const char* m_function;
    ViObject m_session;
    Describe m_describe;
    std::chrono::steady_clock::time_point m_begin;
};

template <typename Describe>
TraceCall<Describe> Trace(const char* function, ViObject session, Describe describe)
{
    return TraceCall<Describe>(function, session, std::move(describe));
}

} // namespace simvisa
