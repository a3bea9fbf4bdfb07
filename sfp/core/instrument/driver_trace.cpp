// The driver trace's file and its lines. Each line is put together first and written with
// one call under the trace's lock, then flushed, so that a trace stays whole when the
// program is ended. Numbers are written with std::to_chars: no locale changes a trace.
#include "instrument/driver_trace.h"

#include "base/ui_services.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

/// How many bytes of a text a line shows.
constexpr std::size_t kShownBytes = 256;

// The trace's times count from the program's start (its static objects' construction).
const std::chrono::steady_clock::time_point g_started = std::chrono::steady_clock::now();

/// @brief An entry point's argument names, as the driver's header gives them.
struct CEntryArguments {
    const char* entry;
    const char* names[5];
};

const CEntryArguments kEntryArguments[] = {
    {"mtq2718_init", {"resourceName", "idQuery", "reset", "vi"}},
    {"mtq2718_timeOut", {"vi", "ms"}},
    {"mtq2718_timeOut_Q", {"vi", "ms"}},
    {"mtq2718_self_test", {"vi", "result", "message"}},
    {"mtq2718_reset", {"vi"}},
    {"mtq2718_error_query", {"vi", "errorNumber", "message"}},
    {"mtq2718_error_message", {"vi", "code", "message"}},
    {"mtq2718_sampCount", {"vi", "count", "preTrigger"}},
    {"mtq2718_sampCount_Q", {"vi", "count", "preTrigger"}},
    {"mtq2718_sampTim", {"vi", "seconds"}},
    {"mtq2718_sampTim_Q", {"vi", "seconds"}},
    {"mtq2718_range", {"vi", "channel", "volts"}},
    {"mtq2718_range_Q", {"vi", "channel", "volts"}},
    {"mtq2718_initImm", {"vi"}},
    {"mtq2718_fetch_Q", {"vi", "wanted", "ch1", "ch2", "delivered"}},
};

/// @brief A status the program can name; others are given by number alone.
struct CStatusName {
    ViStatus status;
    const char* name;
};

#define SFP_STATUS_NAME(code)                                                                      \
    {                                                                                              \
        static_cast<ViStatus>(code), #code                                                         \
    }
const CStatusName kStatusNames[] = {
    SFP_STATUS_NAME(VI_SUCCESS),
    SFP_STATUS_NAME(VI_SUCCESS_TERM_CHAR),
    SFP_STATUS_NAME(VI_SUCCESS_MAX_CNT),
    SFP_STATUS_NAME(VI_WARN_NSUP_ATTR_STATE),
    SFP_STATUS_NAME(VI_ERROR_SYSTEM_ERROR),
    SFP_STATUS_NAME(VI_ERROR_INV_OBJECT),
    SFP_STATUS_NAME(VI_ERROR_RSRC_NFOUND),
    SFP_STATUS_NAME(VI_ERROR_INV_RSRC_NAME),
    SFP_STATUS_NAME(VI_ERROR_TMO),
    SFP_STATUS_NAME(VI_ERROR_IO),
    SFP_STATUS_NAME(VI_ERROR_CONN_LOST),
    SFP_STATUS_NAME(VI_ERROR_ALLOC),
    SFP_STATUS_NAME(VI_ERROR_PARAMETER1),
    SFP_STATUS_NAME(VI_ERROR_PARAMETER2),
    SFP_STATUS_NAME(VI_ERROR_PARAMETER3),
    SFP_STATUS_NAME(VI_ERROR_PARAMETER4),
    SFP_STATUS_NAME(VI_ERROR_PARAMETER5),
    SFP_STATUS_NAME(VI_ERROR_FAIL_ID_QUERY),
    SFP_STATUS_NAME(VI_ERROR_INV_RESPONSE),
    SFP_STATUS_NAME(MTQ2718_ERROR_VISA_NOT_FOUND),
    SFP_STATUS_NAME(MTQ2718_ERROR_VISA_ENTRY_POINT),
    SFP_STATUS_NAME(MTQ2718_ERROR_NOT_SESSION),
    SFP_STATUS_NAME(MTQ2718_ERROR_INTERNAL),
};
#undef SFP_STATUS_NAME

/// @brief Where the trace goes.
struct CTraceFile {
    std::mutex mutex;
    std::FILE* file = nullptr;
    bool ownsFile = false;
    std::string path;
};

CTraceFile& Trace()
{
    static CTraceFile* trace = new CTraceFile; // never destroyed: calls may come late
    return *trace;
}

// The trace's lock held.
void CloseTrace(CTraceFile& t)
{
    if (t.ownsFile && t.file != nullptr) std::fclose(t.file);
    t.file = nullptr;
    t.ownsFile = false;
}

std::string TraceName(const std::string& path)
{
    return path == "-" ? std::string("standard error") : path;
}

template <typename T> void AppendNumber(std::string& out, T value)
{
    char text[32];
    const auto done = std::to_chars(std::begin(text), std::end(text), value);
    out.append(text, done.ptr);
}

} // namespace

void AppendCLiteral(std::string& out, const char* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)),
                                      static_cast<char>('0' + ((c >> 3) & 7)),
                                      static_cast<char>('0' + (c & 7))};
                out.append(octal, sizeof octal);
            }
        }
    }
}

bool StartDriverTrace(const std::string& path, std::string& reason)
{
    CTraceFile& t = Trace();
    std::lock_guard lock(t.mutex);
    CloseTrace(t);
    t.path = path;
    if (path == "-") {
        t.file = stderr;
        return true;
    }
    t.file = std::fopen(path.c_str(), "w");
    if (t.file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    t.ownsFile = true;
    return true;
}

void StartRequestedDriverTrace(const std::string& switchPath)
{
    std::string path = switchPath;
    if (path.empty()) {
        const char* variable = std::getenv(kDriverTraceVariable);
        if (variable != nullptr) path = variable;
    }
    if (path.empty()) return;
    std::string reason;
    if (!StartDriverTrace(path, reason))
        Ui().Diagnostic("cannot write the driver trace to " + TraceName(path) + ": " + reason +
                        "; going on without it");
}

void StopDriverTrace()
{
    CTraceFile& t = Trace();
    std::lock_guard lock(t.mutex);
    CloseTrace(t);
}

bool DriverTraceOn()
{
    CTraceFile& t = Trace();
    std::lock_guard lock(t.mutex); // only the UI thread calls the driver: never contended
    return t.file != nullptr;
}

CDriverTraceLine::CDriverTraceLine(const char* entry, ViStatus status)
    : m_status(status), m_entry(entry)
{
    for (const CEntryArguments& known : kEntryArguments) {
        if (std::strcmp(known.entry, entry) == 0) m_names = known.names;
    }
}

void CDriverTraceLine::Begin(bool output)
{
    if (m_nArg > 0) m_strArgs += ", ";
    if (output) m_strArgs += '*';
    const char* name = m_names != nullptr && m_nArg < std::size(kEntryArguments[0].names)
                           ? m_names[m_nArg]
                           : nullptr;
    if (name != nullptr) {
        m_strArgs += name;
    } else {
        m_strArgs += "arg";
        AppendNumber(m_strArgs, m_nArg + 1);
    }
    m_strArgs += '=';
    ++m_nArg;
}

void CDriverTraceLine::AddReal(double value)
{
    Begin(m_bOutput);
    m_bOutput = false;
    AppendNumber(m_strArgs, value);
}

void CDriverTraceLine::AddSigned(long long value)
{
    Begin(m_bOutput);
    m_bOutput = false;
    AppendNumber(m_strArgs, value);
}

void CDriverTraceLine::AddUnsigned(unsigned long long value)
{
    Begin(m_bOutput);
    m_bOutput = false;
    AppendNumber(m_strArgs, value);
}

void CDriverTraceLine::Add(CSampleBuffer buffer)
{
    Begin();
    m_strArgs += buffer.pSamples != nullptr ? "buffer" : "NULL";
}

void CDriverTraceLine::Add(CInputText text)
{
    Begin();
    if (text.pText == nullptr) {
        m_strArgs += "NULL";
        return;
    }
    std::size_t n = 0;
    while (n <= kShownBytes && text.pText[n] != '\0')
        ++n;
    m_strArgs += '"';
    AppendCLiteral(m_strArgs, text.pText, n > kShownBytes ? kShownBytes : n);
    m_strArgs += n > kShownBytes ? "\"..." : "\"";
}

void CDriverTraceLine::OutputText(const char* text)
{
    if (text == nullptr) {
        Begin();
        m_strArgs += "NULL";
        return;
    }
    if (m_status < 0) {
        ++m_nArg; // the driver leaves the buffer as it was
        return;
    }
    Begin(true);
    // The driver's buffers hold 256 characters; one that is not terminated in them is cut.
    std::size_t n = 0;
    while (n < kShownBytes && text[n] != '\0')
        ++n;
    m_strArgs += '"';
    AppendCLiteral(m_strArgs, text, n);
    m_strArgs += n == kShownBytes ? "\"..." : "\"";
}

void CDriverTraceLine::Write(std::chrono::steady_clock::time_point begin,
                             std::chrono::steady_clock::time_point end) noexcept
{
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    try {
        char head[64];
        std::snprintf(
            head, sizeof head, "%10lld us %7lld us ",
            static_cast<long long>(duration_cast<microseconds>(begin - g_started).count()),
            static_cast<long long>(duration_cast<microseconds>(end - begin).count()));
        std::string text = head;
        text += m_entry;
        text += '(';
        text += m_strArgs;
        text += ") = ";
        char number[16];
        std::snprintf(number, sizeof number, "0x%08lX",
                      static_cast<unsigned long>(static_cast<std::uint32_t>(m_status)));
        const char* name = nullptr;
        for (const CStatusName& known : kStatusNames) {
            if (known.status == m_status) name = known.name;
        }
        text += name != nullptr ? std::string(name) + " (" + number + ")" : std::string(number);
        text += '\n';

        std::string failed;
        {
            CTraceFile& t = Trace();
            std::lock_guard lock(t.mutex);
            if (t.file == nullptr) return;
            errno = 0;
            if (std::fwrite(text.data(), 1, text.size(), t.file) != text.size() ||
                std::fflush(t.file) != 0) {
                failed = "cannot write the driver trace to " + TraceName(t.path) + ": " +
                         std::strerror(errno != 0 ? errno : EIO) + "; going on without it";
                CloseTrace(t);
            }
        }
        if (!failed.empty()) Ui().Diagnostic(failed); // once: the trace is closed now
    } catch (...) {
        // Out of memory for the line: the line is lost, the call is not.
    }
}
