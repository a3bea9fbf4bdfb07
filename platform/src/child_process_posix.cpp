// Child processes on POSIX: posix_spawnp with the standard streams redirected, poll() on
// the output pipe, kill() for stop requests, /proc for the memory figures.
#include "platform/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// Which file or pipe end a standard stream of the child gets.
bool AddStream(posix_spawn_file_actions_t& actions, int fd, const ChildProcess::Stream& s,
               int pipeEnds[2])
{
    switch (s.kind) {
    case ChildProcess::Stream::Kind::Null:
        return posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0) == 0;
    case ChildProcess::Stream::Kind::File:
        return posix_spawn_file_actions_addopen(&actions, fd, s.file.c_str(),
                                                O_WRONLY | O_CREAT | O_TRUNC, 0644) == 0;
    case ChildProcess::Stream::Kind::Pipe:
        if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
        return posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], fd) == 0;
    }
    return false;
}

long MemoryField(long pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (m_bStarted && !m_bEnded) {
        Kill();
        Wait();
    }
    if (m_nOutFd >= 0) close(m_nOutFd);
    if (m_nErrFd >= 0) close(m_nErrFd);
}

bool ChildProcess::Start(const std::vector<std::string>& args,
                         const std::optional<std::vector<std::string>>& environment, Stream out,
                         Stream err)
{
    if (m_bStarted || args.empty()) {
        m_strError = args.empty() ? "no program" : "already started";
        return false;
    }
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    bool ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              AddStream(actions, 1, out, outPipe) && AddStream(actions, 2, err, errPipe);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (environment) {
        for (const std::string& e : *environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = -1;
    int rc = ok ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                               environment ? envp.data() : environ)
                : errno;
    posix_spawn_file_actions_destroy(&actions);
    for (int* ends : {outPipe, errPipe})
        if (ends[1] >= 0) close(ends[1]);
    m_nOutFd = outPipe[0];
    m_nErrFd = errPipe[0];
    if (m_nErrFd >= 0) fcntl(m_nErrFd, F_SETFL, O_NONBLOCK);
    if (rc != 0) {
        m_strError = "cannot start " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    m_nId = pid;
    m_bStarted = true;
    return true;
}

long ChildProcess::ReadOut(char* data, long size, int timeoutMs)
{
    if (m_nOutFd < 0) return -1;
    pollfd p{m_nOutFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    return static_cast<long>(read(m_nOutFd, data, static_cast<size_t>(size)));
}

void ChildProcess::ReadErrNow(std::string& text)
{
    char buf[4096];
    ssize_t n = 0;
    while (m_nErrFd >= 0 && (n = read(m_nErrFd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
}

void ChildProcess::RequestStop()
{
    if (m_bStarted && !m_bEnded) kill(static_cast<pid_t>(m_nId), SIGTERM);
}

void ChildProcess::Interrupt()
{
    if (m_bStarted && !m_bEnded) kill(static_cast<pid_t>(m_nId), SIGINT);
}

void ChildProcess::Kill()
{
    if (m_bStarted && !m_bEnded) kill(static_cast<pid_t>(m_nId), SIGKILL);
}

int ChildProcess::Wait(int timeoutMs)
{
    if (!m_bStarted) return -1;
    if (m_bEnded) return m_nStatus;
    int waited = 0;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(static_cast<pid_t>(m_nId), &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (r == static_cast<pid_t>(m_nId)) {
            m_bEnded = true;
            m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_nStatus;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (timeoutMs >= 0) {
            if (waited >= timeoutMs) return -1;
            usleep(5000);
            waited += 5;
        }
    }
}

long ChildProcess::ResidentKb() const { return MemoryField(m_nId, "VmRSS"); }
long ChildProcess::PeakResidentKb() const { return MemoryField(m_nId, "VmHWM"); }

void SetEnvironment(const std::string& name, const std::string& value)
{
    setenv(name.c_str(), value.c_str(), 1);
}

void RemoveEnvironment(const std::string& name) { unsetenv(name.c_str()); }

long CurrentProcessId() { return static_cast<long>(getpid()); }

} // namespace platform
