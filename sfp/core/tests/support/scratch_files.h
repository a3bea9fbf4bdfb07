// Files for tests that write files: a folder of the test's own, removed afterwards, and
// reading what was written.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "platform/child_process.h"

/// @brief An empty folder named after the process and the running test (parallel ctest
/// processes never share one); removed with everything in it when the object goes,
/// whatever permissions a test left on it.
class CScratchFolder {
public:
    explicit CScratchFolder(const std::string& prefix)
    {
        const long pid = platform::CurrentProcessId();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path =
            std::filesystem::temp_directory_path() /
            (prefix + "-" + std::to_string(pid) + "-" + (test != nullptr ? test->name() : "x"));
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        std::filesystem::create_directories(m_path);
    }
    ~CScratchFolder()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

/// A folder in which no file can be created: "ro" in dir without write permission, or,
/// for root, who may write anywhere on a disk, a folder of the kernel's where nobody
/// creates files.
inline std::filesystem::path UnwritableFolder(const std::filesystem::path& dir)
{
#if defined(_WIN32)
    // A folder's permissions keep neither Windows' administrators nor Wine's root out.
    // Under Wine the Unix root is the current drive, and its /sys refuses new files to
    // everyone.
    if (std::filesystem::is_directory("/sys/kernel")) return "/sys";
#else
    if (geteuid() == 0) return "/sys";
#endif
    const std::filesystem::path denied = dir / "ro";
    std::filesystem::create_directory(denied);
    std::filesystem::permissions(denied, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    return denied;
}

/// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The text's lines, without their line feeds.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
