// The I/O trace's state and its lines. Every line is put together first and then written
// with one call under the trace's lock, and flushed, so that lines of different threads
// never mix and a trace stays whole when the client dies. The state is never destroyed: a
// client may still call the library from its own exit handlers (PyVISA closes its sessions
// there).
#include "trace.h"

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "attribute_table.h"
#include "status_table.h"

namespace simvisa {
namespace {

/// How many bytes of a buffer or a text a line shows.
constexpr std::size_t kShownBytes = 256;

// The trace's times count from the library's loading.
const std::chrono::steady_clock::time_point g_loaded = std::chrono::steady_clock::now();

/// @brief Where the trace goes, and what was already said about it.
struct TraceState {
    std::mutex mutex;
    std::atomic<bool> configured{false};
    std::atomic<bool> on{false};
    std::FILE* file = nullptr;
    bool ownsFile = false;
    std::string path;       // the name SIMVISA_TRACE gave when last read
    std::string failedPath; // a name that could not be written: said once, not tried again
};

TraceState& State()
{
    static TraceState* state = new TraceState; // never destroyed, see above
    return *state;
}

// m_mutex held.
void CloseTrace(TraceState& s)
{
    if (s.ownsFile && s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
    s.ownsFile = false;
    s.on.store(false);
}

// m_mutex held. Says once why the trace cannot be written, and stops it.
void GiveUp(TraceState& s, int error)
{
    if (s.failedPath != s.path) {
        s.failedPath = s.path;
        std::fprintf(stderr, "simvisa: cannot write the trace to %s: %s; going on without it\n",
                     s.path == "-" ? "standard error" : s.path.c_str(), std::strerror(error));
    }
    CloseTrace(s);
}

std::int64_t Microseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

} // namespace

void AppendCLiteral(std::string& out, const unsigned char* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char c = data[i];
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

std::string StatusText(ViStatus status)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08" PRIX32, static_cast<std::uint32_t>(status));
    if (const StatusEntry* entry = FindStatus(status))
        return std::string(entry->name) + " (" + number + ")";
    return number;
}

void TraceLine::Begin(const char* name)
{
    if (!m_strArgs.empty()) m_strArgs += ", ";
    m_strArgs += name;
    m_strArgs += '=';
}

TraceLine& TraceLine::Number(const char* name, std::int64_t value)
{
    Begin(name);
    m_strArgs += std::to_string(value);
    return *this;
}

TraceLine& TraceLine::Hex(const char* name, std::uint64_t value)
{
    Begin(name);
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIX64, value);
    m_strArgs += text;
    return *this;
}

TraceLine& TraceLine::Text(const char* name, const char* text)
{
    Begin(name);
    if (text == nullptr) {
        m_strArgs += "NULL";
        return *this;
    }
    std::size_t n = 0;
    while (n <= kShownBytes && text[n] != '\0')
        ++n;
    m_strArgs += '"';
    AppendCLiteral(m_strArgs, reinterpret_cast<const unsigned char*>(text),
                   n > kShownBytes ? kShownBytes : n);
    m_strArgs += n > kShownBytes ? "\"..." : "\"";
    return *this;
}

TraceLine& TraceLine::Bytes(const char* name, const void* data, std::size_t count)
{
    Begin(name);
    if (data == nullptr) {
        m_strArgs += "NULL";
        return *this;
    }
    m_strArgs += '[' + std::to_string(count) + "]\"";
    AppendCLiteral(m_strArgs, static_cast<const unsigned char*>(data),
                   count > kShownBytes ? kShownBytes : count);
    m_strArgs += count > kShownBytes ? "\"..." : "\"";
    return *this;
}

TraceLine& TraceLine::Attribute(const char* name, ViAttr attribute)
{
    if (const AttrInfo* info = FindAttribute(attribute)) {
        Begin(name);
        m_strArgs += info->name;
        return *this;
    }
    return Hex(name, attribute);
}

TraceLine& TraceLine::Status(const char* name, ViStatus status)
{
    Begin(name);
    m_strArgs += StatusText(status);
    return *this;
}

bool TraceOn()
{
    TraceState& s = State();
    if (!s.configured.load(std::memory_order_acquire)) ConfigureTrace();
    return s.on.load(std::memory_order_relaxed);
}

void ConfigureTrace()
{
    TraceState& s = State();
    std::lock_guard lock(s.mutex);
    const char* variable = std::getenv("SIMVISA_TRACE");
    const std::string path = variable != nullptr ? variable : "";
    if (s.configured.load() && path == s.path) return; // the same trace goes on
    s.configured.store(true, std::memory_order_release);
    CloseTrace(s);
    s.path = path;
    if (path.empty() || path == s.failedPath) return;
    if (path == "-") {
        s.file = stderr;
    } else {
        s.file = std::fopen(path.c_str(), "w");
        if (s.file == nullptr) {
            GiveUp(s, errno);
            return;
        }
        s.ownsFile = true;
    }
    s.on.store(true);
}

void WriteTrace(std::chrono::steady_clock::time_point begin,
                std::chrono::steady_clock::time_point end, ViObject session, const char* function,
                const TraceLine& line, ViStatus status) noexcept
{
    try {
        char head[80];
        std::snprintf(head, sizeof head, "%10" PRId64 " us %7" PRId64 " us vi=%lu ",
                      Microseconds(begin - g_loaded), Microseconds(end - begin),
                      static_cast<unsigned long>(session));
        std::string text = head;
        text += function;
        text += '(';
        text += line.Arguments();
        text += ") = ";
        text += StatusText(status);
        text += '\n';

        TraceState& s = State();
        std::lock_guard lock(s.mutex);
        if (s.file == nullptr) return; // ended meanwhile
        errno = 0;
        if (std::fwrite(text.data(), 1, text.size(), s.file) != text.size() ||
            std::fflush(s.file) != 0)
            GiveUp(s, errno != 0 ? errno : EIO);
    } catch (...) {
        // Out of memory for the line: the line is lost, the call is not.
    }
}

} // namespace simvisa
