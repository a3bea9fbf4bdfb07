// Child processes on Windows: CreateProcess with the standard streams on pipes or files,
// started suspended so that its stop event (stop_request.h) exists before it runs; output
// pipes are anonymous, so a read with a time-out looks with PeekNamedPipe first.
#include "platform/child_process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <psapi.h>

#include <cstdlib>
#include <process.h>

#include "stop_event.h"

namespace platform {
namespace {

// One argument quoted as the C runtime splits a command line: backslashes are literal except
// before a quote, and a quote inside is escaped.
std::string Quoted(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    out += '"';
    return out;
}

HANDLE OpenForChild(const ChildProcess::Stream& s, HANDLE& parentEnd)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    switch (s.kind) {
    case ChildProcess::Stream::Kind::Null:
        return CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
    case ChildProcess::Stream::Kind::File:
        return CreateFileA(s.file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    case ChildProcess::Stream::Kind::Pipe: {
        HANDLE read = nullptr;
        HANDLE write = nullptr;
        if (!CreatePipe(&read, &write, &inherit, 0)) return INVALID_HANDLE_VALUE;
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0); // the parent's end stays here
        parentEnd = read;
        return write;
    }
    }
    return INVALID_HANDLE_VALUE;
}

void CloseIfOpen(void*& h)
{
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (m_bStarted && !m_bEnded) {
        Kill();
        Wait();
    }
    CloseIfOpen(m_hProcess);
    CloseIfOpen(m_hOut);
    CloseIfOpen(m_hErr);
    CloseIfOpen(m_hStop);
}

bool ChildProcess::Start(const std::vector<std::string>& args,
                         const std::optional<std::vector<std::string>>& environment, Stream out,
                         Stream err)
{
    if (m_bStarted || args.empty()) {
        m_strError = args.empty() ? "no program" : "already started";
        return false;
    }
    std::string commandLine;
    for (const std::string& a : args) {
        if (!commandLine.empty()) commandLine += ' ';
        commandLine += Quoted(a);
    }
    std::string block;
    if (environment) {
        for (const std::string& e : *environment)
            block += e + '\0';
        block += '\0';
    }

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE parentOut = nullptr;
    HANDLE parentErr = nullptr;
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE childOut = OpenForChild(out, parentOut);
    HANDLE childErr = OpenForChild(err, parentErr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = childOut;
    si.hStdError = childErr;
    PROCESS_INFORMATION pi{};
    const bool handlesOk = in != INVALID_HANDLE_VALUE && childOut != INVALID_HANDLE_VALUE &&
                           childErr != INVALID_HANDLE_VALUE;
    const bool ok =
        handlesOk && CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                    CREATE_SUSPENDED | CREATE_NO_WINDOW,
                                    environment ? block.data() : nullptr, nullptr, &si, &pi);
    const DWORD error = GetLastError();
    for (HANDLE h : {in, childOut, childErr})
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    m_hOut = parentOut;
    m_hErr = parentErr;
    if (!ok) {
        m_strError = "cannot start " + args[0] + ": error " + std::to_string(error);
        return false;
    }
    // The stop event exists before the program runs, so that a stop asked for early is
    // not lost; the program opens the same event by name.
    m_hStop = CreateEventA(nullptr, FALSE, FALSE,
                           StopEventName(static_cast<long>(pi.dwProcessId)).c_str());
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    m_hProcess = pi.hProcess;
    m_nId = static_cast<long>(pi.dwProcessId);
    m_bStarted = true;
    return true;
}

long ChildProcess::ReadOut(char* data, long size, int timeoutMs)
{
    if (m_hOut == nullptr) return -1;
    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(m_hOut, nullptr, 0, nullptr, &available, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
        if (available > 0) {
            DWORD got = 0;
            const DWORD want =
                available < static_cast<DWORD>(size) ? available : static_cast<DWORD>(size);
            if (!ReadFile(m_hOut, data, want, &got, nullptr)) return -1;
            return static_cast<long>(got);
        }
        if (timeoutMs >= 0 && GetTickCount64() >= deadline) return -1;
        Sleep(2);
    }
}

void ChildProcess::ReadErrNow(std::string& text)
{
    char buf[4096];
    for (;;) {
        DWORD available = 0;
        if (m_hErr == nullptr || !PeekNamedPipe(m_hErr, nullptr, 0, nullptr, &available, nullptr) ||
            available == 0)
            return;
        DWORD got = 0;
        if (!ReadFile(m_hErr, buf, available < sizeof buf ? available : sizeof buf, &got,
                      nullptr) ||
            got == 0)
            return;
        text.append(buf, got);
    }
}

void ChildProcess::RequestStop()
{
    if (m_bStarted && !m_bEnded && m_hStop != nullptr) SetEvent(m_hStop);
}

// Windows has no SIGINT to send to another console's program: Ctrl+C and a stop request
// take the same way into it.
void ChildProcess::Interrupt() { RequestStop(); }

void ChildProcess::Kill()
{
    // 137, as a killed process reports on POSIX.
    if (m_bStarted && !m_bEnded) TerminateProcess(m_hProcess, 137);
}

int ChildProcess::Wait(int timeoutMs)
{
    if (!m_bStarted) return -1;
    if (m_bEnded) return m_nStatus;
    if (WaitForSingleObject(m_hProcess, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs)) !=
        WAIT_OBJECT_0)
        return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_hProcess, &code);
    m_bEnded = true;
    m_nStatus = static_cast<int>(code);
    return m_nStatus;
}

long ChildProcess::ResidentKb() const
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (m_hProcess == nullptr || !GetProcessMemoryInfo(m_hProcess, &counters, sizeof counters))
        return -1;
    return static_cast<long>(counters.WorkingSetSize / 1024);
}

long ChildProcess::PeakResidentKb() const
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (m_hProcess == nullptr || !GetProcessMemoryInfo(m_hProcess, &counters, sizeof counters))
        return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

void SetEnvironment(const std::string& name, const std::string& value)
{
    _putenv_s(name.c_str(), value.c_str());
}

// An empty value removes the variable from the C runtime's and the process's environment.
void RemoveEnvironment(const std::string& name) { _putenv_s(name.c_str(), ""); }

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

} // namespace platform
