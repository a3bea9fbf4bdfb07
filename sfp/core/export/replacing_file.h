// Saving a file so that a failure never leaves half of it behind, and so that what the name
// stands for (a link, a pipe, a device) stays what it is.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

/// @brief A file saved under its name as that name stands: a regular file (or a new one) is
/// written under a temporary name beside it and renamed over it only once complete; a
/// symbolic link is written through, to its final target, and stays a link; a FIFO, a
/// device or anything else that is not a regular file is written directly.
///
/// A failed save (no permission, disk full) or an abandoned one leaves neither a half-written
/// file nor a damaged old one. What was written directly to a pipe or a device is gone
/// already: nothing is truncated or renamed there, and nothing can be taken back.
class CReplacingFile {
public:
    /// Asked about every 50 ms while a FIFO has no reader yet, or its reader takes nothing;
    /// the save waits as long as it answers true.
    using KeepWaiting = std::function<bool()>;

    CReplacingFile() = default;
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;
    /// Abandons the file unless it was committed.
    ~CReplacingFile();

    /// Creates the temporary file beside the file path finally names, or opens that file when
    /// it is written directly. False, with Error() set, when it cannot: a link loop, a folder,
    /// a FIFO that no program reads. Without keepWaiting, a FIFO without a reader fails at once
    /// and a reader that takes nothing for 10 s fails the write: the caller never hangs.
    bool Open(const std::string& path, KeepWaiting keepWaiting = {});
    /// Appends data. False, with Error() set, when it could not all be written; the
    /// temporary file is then removed.
    bool Write(std::string_view data);
    /// Flushes the data to the disk, closes the file and renames it to its final name.
    /// False, with Error() set, when any step fails; the temporary file is then removed.
    bool Commit();
    /// Closes and removes the temporary file, if there is one.
    void Abandon();

    /// The system's text for the first failure ("Permission denied"), or the program's where
    /// the system has none that an operator would understand ("no program is reading it").
    const std::string& Error() const { return m_strError; }
    /// The temporary file's name while it exists, else empty.
    const std::string& TempPath() const { return m_strTemp; }

private:
    bool Fail(int error);
    bool FailWith(const char* text);
#ifndef _WIN32
    bool OpenDirect(const std::string& path);
    bool WriteDirect(std::string_view data);

    int m_nDirect = -1; // the descriptor of a pipe or device written directly
#endif
    std::FILE* m_pFile = nullptr;
    KeepWaiting m_keepWaiting;
    std::string m_strPath;
    std::string m_strTemp;
    std::string m_strError;
};

/// Writes data to path through a CReplacingFile, never waiting for a pipe's reader. False,
/// with error set, on failure.
bool SaveFileReplacing(const std::string& path, std::string_view data, std::string& error);
