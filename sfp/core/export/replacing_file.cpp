#include "export/replacing_file.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 100;
// As many links as the system itself follows in one name before it calls it a loop.
constexpr int kMaxLinks = 40;
// How often a waiting save asks whether to go on waiting.
constexpr int kWaitSliceMs = 50;
// How long a save that may not wait lets a pipe's reader take nothing before it gives up.
constexpr int kStallMs = 10000;

// A name for the temporary file beside path: hidden where dot files are, and unlikely to
// be taken; the exclusive open makes sure it is not.
std::string TempName(const std::string& path, unsigned attempt)
{
    const fs::path p(path);
    const auto tick = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string suffix = std::to_string((tick + attempt * 7919ULL) % 1000000007ULL);
    // Appended piece by piece: GCC 12 at -O3 takes a prepend to a string for an
    // overlapping copy.
    std::string name = ".";
    name += p.filename().string();
    name += '.';
    name += suffix;
    name += ".tmp";
    return (p.parent_path() / name).string();
}

#ifndef _WIN32

// A link in /proc (/dev/stdout is one, to /proc/self/fd/1) names a file some process has
// open, not a path: what it reads as ("pipe:[4026]", "/tmp/x.csv (deleted)") cannot be
// followed, and a file put where it points would not be the one the process has open.
bool NamesAnOpenFile([[maybe_unused]] const std::string& link)
{
#ifdef __linux__
    std::string folder = fs::path(link).parent_path().string();
    // (Appended rather than assigned: GCC 12 at -O3 takes the assignment of a short literal
    // for an overlapping copy in some unity batches and warns.)
    if (folder.empty()) folder.push_back('.');
    struct statfs info {};
    return statfs(folder.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
#else
    return false;
#endif
}

// What a save to a name writes: the final name after every link, and whether that is
// written directly rather than replaced.
struct SSaveTarget {
    std::string path;
    bool direct = false;
};

// Follows path's links one by one, as the system would, to what the save writes. A
// relative link is read from the link's own folder. A name that does not exist (yet) is a
// new regular file, also at the end of a dangling link. 0, or why there is nothing to save
// to (ELOOP, EISDIR, EACCES...).
int FindSaveTarget(const std::string& path, SSaveTarget& target)
{
    std::string current = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st {};
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            target = {current, false};
            return 0;
        }
        if (S_ISLNK(st.st_mode)) {
            if (NamesAnOpenFile(current)) {
                target = {current, true};
                return 0;
            }
            std::error_code ec;
            const fs::path to = fs::read_symlink(current, ec);
            if (ec) return ec.value();
            current =
                to.is_absolute() ? to.string() : (fs::path(current).parent_path() / to).string();
            continue;
        }
        if (S_ISDIR(st.st_mode)) return EISDIR;
        target = {current, !S_ISREG(st.st_mode)};
        return 0;
    }
    return ELOOP;
}

// Holds SIGPIPE back from this thread while it writes to a pipe or device: a reader that
// goes away makes the write fail (EPIPE), instead of ending the whole program. A SIGPIPE the
// write raised is taken back before the thread's mask is restored.
class CPipeSignalHeld {
public:
    CPipeSignalHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        m_bPendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_saved);
    }
    ~CPipeSignalHeld()
    {
        sigset_t pending;
        if (!m_bPendingBefore && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&m_pipe, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
    CPipeSignalHeld(const CPipeSignalHeld&) = delete;
    CPipeSignalHeld& operator=(const CPipeSignalHeld&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_saved{};
    bool m_bPendingBefore = false;
};

#endif

} // namespace

CReplacingFile::~CReplacingFile() { Abandon(); }

bool CReplacingFile::Fail(int error)
{
    if (m_strError.empty()) m_strError = std::error_code(error, std::generic_category()).message();
    Abandon();
    return false;
}

bool CReplacingFile::FailWith(const char* text)
{
    if (m_strError.empty()) m_strError = text;
    Abandon();
    return false;
}

bool CReplacingFile::Open(const std::string& path, KeepWaiting keepWaiting)
{
    Abandon();
    m_strError.clear();
    m_keepWaiting = std::move(keepWaiting);
    m_strPath = path;
#ifndef _WIN32
    SSaveTarget target;
    if (const int error = FindSaveTarget(path, target); error != 0) return Fail(error);
    if (target.direct) return OpenDirect(target.path);
    m_strPath = target.path;
#endif
    if (m_strPath.empty() || fs::path(m_strPath).filename().empty()) return Fail(EISDIR);
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temp = TempName(m_strPath, attempt);
        // "x": created here and now, never an existing file (or a link planted there).
        errno = 0;
        m_pFile = std::fopen(temp.c_str(), "wbx");
        if (m_pFile != nullptr) {
            m_strTemp = temp;
            return true;
        }
        if (errno != EEXIST) return Fail(errno != 0 ? errno : EIO);
    }
    return Fail(EEXIST);
}

#ifndef _WIN32

bool CReplacingFile::OpenDirect(const std::string& path)
{
    struct stat st {};
    const bool fifo = stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    for (;;) {
        // Neither created nor truncated: a device or a pipe is written as it is. Not
        // blocking: a FIFO that no program reads answers ENXIO at once instead of holding
        // the open until a reader comes.
        m_nDirect = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_nDirect >= 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != ENXIO || !fifo) return Fail(error);
        if (!m_keepWaiting) return FailWith("no program is reading it");
        if (!m_keepWaiting()) return Fail(EINTR);
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
    }
    // A regular file reached through a process's open file (/dev/stdout of a shell's
    // "> file" or ">> file") is added to, as the shell would, not written over from its start.
    struct stat opened {};
    if (fstat(m_nDirect, &opened) == 0 && S_ISREG(opened.st_mode)) {
        const int flags = fcntl(m_nDirect, F_GETFL);
        if (flags == -1 || fcntl(m_nDirect, F_SETFL, flags | O_APPEND) == -1) return Fail(errno);
    }
    return true;
}

bool CReplacingFile::WriteDirect(std::string_view data)
{
    CPipeSignalHeld held;
    while (!data.empty()) {
        const ssize_t n = write(m_nDirect, data.data(), data.size());
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return Fail(EIO);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(errno);
        // The pipe (or the device) is full: the reader has not taken what is there yet.
        pollfd ready{m_nDirect, POLLOUT, 0};
        const int n_ready = poll(&ready, 1, m_keepWaiting ? kWaitSliceMs : kStallMs);
        if (n_ready > 0 || (n_ready < 0 && errno == EINTR)) continue;
        if (n_ready < 0) return Fail(errno);
        if (!m_keepWaiting) return FailWith("the program reading it stopped taking data");
        if (!m_keepWaiting()) return Fail(EINTR);
    }
    return true;
}

#endif

bool CReplacingFile::Write(std::string_view data)
{
#ifndef _WIN32
    if (m_nDirect >= 0) return WriteDirect(data);
#endif
    if (m_pFile == nullptr) return Fail(EBADF);
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), m_pFile) != data.size())
        return Fail(errno != 0 ? errno : EIO);
    return true;
}

bool CReplacingFile::Commit()
{
#ifndef _WIN32
    if (m_nDirect >= 0) {
        const int fd = m_nDirect;
        m_nDirect = -1;
        return close(fd) == 0 || errno == EINTR || Fail(errno);
    }
#endif
    if (m_pFile == nullptr) return Fail(EBADF);
    errno = 0;
    if (std::fflush(m_pFile) != 0) return Fail(errno != 0 ? errno : EIO);
#ifndef _WIN32
    // On the disk before it takes the final name: a crash leaves the old file or the new.
    if (fsync(fileno(m_pFile)) != 0 && errno != EINVAL) return Fail(errno);
#endif
    std::FILE* file = m_pFile;
    m_pFile = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) return Fail(errno != 0 ? errno : EIO);
    std::error_code ec;
    fs::rename(m_strTemp, m_strPath, ec);
    if (ec) return Fail(ec.value());
    m_strTemp.clear();
    return true;
}

void CReplacingFile::Abandon()
{
#ifndef _WIN32
    if (m_nDirect >= 0) {
        close(m_nDirect);
        m_nDirect = -1;
    }
#endif
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_strTemp.empty()) {
        std::error_code ec;
        fs::remove(m_strTemp, ec);
        m_strTemp.clear();
    }
}

bool SaveFileReplacing(const std::string& path, std::string_view data, std::string& error)
{
    CReplacingFile file;
    const bool ok = file.Open(path) && file.Write(data) && file.Commit();
    error = ok ? std::string() : file.Error();
    return ok;
}
