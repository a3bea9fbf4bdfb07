// Starting a program with its standard streams redirected, waiting for it and asking it to
// stop: what tests do with mtq2718-sim and mtq2718-capture, on POSIX (posix_spawn, kill)
// and on Windows (CreateProcess, the stop event of stop_request.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

/// @brief One started program; killed and waited for when the object goes.
class ChildProcess {
public:
    /// Where a standard stream goes: the null device, a pipe read through this object, or
    /// a file (created or truncated).
    struct Stream {
        enum class Kind { Null, Pipe, File } kind = Kind::Null;
        std::string file;
        static Stream Null() { return {}; }
        static Stream Pipe() { return {Kind::Pipe, {}}; }
        static Stream File(std::string path) { return {Kind::File, std::move(path)}; }
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts args[0] (a path, or a name found on PATH) with the arguments after it.
    /// `environment` ("NAME=value" each) replaces the whole environment when given.
    /// Standard input reads the null device. False, with Error() set, when it cannot start.
    bool Start(const std::vector<std::string>& args,
               const std::optional<std::vector<std::string>>& environment, Stream out, Stream err);

    bool Started() const { return m_bStarted; }
    long Id() const { return m_nId; }
    const std::string& Error() const { return m_strError; }

    /// Reads from the standard output pipe: up to `size` bytes, waiting at most
    /// `timeoutMs`. The count read, 0 at the end of the output, -1 on time-out or failure.
    long ReadOut(char* data, long size, int timeoutMs);
    /// Reads what the standard error pipe holds now, without waiting; appends it to `text`.
    void ReadErrNow(std::string& text);

    /// Asks the program to stop as an operator's kill (SIGTERM) does.
    void RequestStop();
    /// Asks the program to stop as Ctrl+C (SIGINT) does.
    void Interrupt();
    /// Ends the program at once.
    void Kill();

    /// Waits for the end: the exit status (128 + the signal for a program that a signal
    /// ended), or -1 when it has not ended within `timeoutMs` (negative: no limit).
    int Wait(int timeoutMs = -1);

    /// The program's memory now and at its peak, in kB (resident set / working set); -1 if
    /// the system does not say.
    long ResidentKb() const;
    long PeakResidentKb() const;

private:
    bool m_bStarted = false;
    bool m_bEnded = false;
    long m_nId = -1;
    int m_nStatus = -1;
    std::string m_strError;
#if defined(_WIN32)
    void* m_hProcess = nullptr;
    void* m_hOut = nullptr;
    void* m_hErr = nullptr;
    void* m_hStop = nullptr;
#else
    int m_nOutFd = -1;
    int m_nErrFd = -1;
#endif
};

/// Sets or removes an environment variable of this process.
void SetEnvironment(const std::string& name, const std::string& value);
void RemoveEnvironment(const std::string& name);
/// This process's id.
long CurrentProcessId();

} // namespace platform
