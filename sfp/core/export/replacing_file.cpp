#include "export/replacing_file.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

constexpr int kNameAttempts = 100;

// A name for the temporary file beside path: hidden where dot files are, and unlikely to
// be taken; the exclusive open makes sure it is not.
std::string TempName(const std::string& path, unsigned attempt)
{
    const std::filesystem::path p(path);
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

} // namespace

CReplacingFile::~CReplacingFile() { Abandon(); }

bool CReplacingFile::Fail(int error)
{
    if (m_strError.empty()) m_strError = std::error_code(error, std::generic_category()).message();
    Abandon();
    return false;
}

bool CReplacingFile::Open(const std::string& path)
{
    Abandon();
    m_strError.clear();
    m_strPath = path;
    if (path.empty() || std::filesystem::path(path).filename().empty()) return Fail(EISDIR);
    for (unsigned attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temp = TempName(path, attempt);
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

bool CReplacingFile::Write(std::string_view data)
{
    if (m_pFile == nullptr) return Fail(EBADF);
    errno = 0;
    if (std::fwrite(data.data(), 1, data.size(), m_pFile) != data.size())
        return Fail(errno != 0 ? errno : EIO);
    return true;
}

bool CReplacingFile::Commit()
{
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
    std::filesystem::rename(m_strTemp, m_strPath, ec);
    if (ec) return Fail(ec.value());
    m_strTemp.clear();
    return true;
}

void CReplacingFile::Abandon()
{
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    if (!m_strTemp.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_strTemp, ec);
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
