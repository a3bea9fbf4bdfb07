// Saving a file so that a failure never leaves half of it behind.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

/// @brief A file written under a temporary name beside its final one and renamed over it
/// only once it is complete: a failed save (no permission, disk full) or an abandoned one
/// leaves neither a half-written file nor a damaged old one.
class CReplacingFile {
public:
    CReplacingFile() = default;
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;
    /// Abandons the file unless it was committed.
    ~CReplacingFile();

    /// Creates the temporary file in path's folder. False, with Error() set, when it cannot.
    bool Open(const std::string& path);
    /// Appends data. False, with Error() set, when it could not all be written; the
    /// temporary file is then removed.
    bool Write(std::string_view data);
    /// Flushes the data to the disk, closes the file and renames it to its final name.
    /// False, with Error() set, when any step fails; the temporary file is then removed.
    bool Commit();
    /// Closes and removes the temporary file, if there is one.
    void Abandon();

    /// The system's text for the first failure ("Permission denied").
    const std::string& Error() const { return m_strError; }
    /// The temporary file's name while it exists, else empty.
    const std::string& TempPath() const { return m_strTemp; }

private:
    bool Fail(int error);

    std::FILE* m_pFile = nullptr;
    std::string m_strPath;
    std::string m_strTemp;
    std::string m_strError;
};

/// Writes data to path through a CReplacingFile. False, with error set, on failure.
bool SaveFileReplacing(const std::string& path, std::string_view data, std::string& error);
