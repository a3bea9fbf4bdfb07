#include "instrument/install_layout.h"

#include "instrument/driver_entries.h"

#include <filesystem>
#include <system_error>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// The build's layout, relative to the programs' folder (bin/ of the installation).
#ifndef SFP_DRIVER_DIR_FROM_PROGRAM
#error "SFP_DRIVER_DIR_FROM_PROGRAM: the build names the driver's folder"
#endif
#ifndef SFP_DATA_DIR_FROM_PROGRAM
#error "SFP_DATA_DIR_FROM_PROGRAM: the build names the program's data folder"
#endif

namespace {

constexpr const char kHelpFileName[] = "mtq2718.hlp";

std::string InFolder(const std::string& programFolder, const char* relative, const char* name)
{
    if (programFolder.empty()) return {};
    return (std::filesystem::path(programFolder) / relative / name).lexically_normal().string();
}

} // namespace

std::string ProgramFolder()
{
#if defined(_WIN32)
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::filesystem::path(std::string(path, length)).parent_path().string();
#else
    // Linux names the running program's file here, whatever name or link it was started by;
    // a system without /proc has no installed folders to offer, only the library search.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !program.is_absolute()) return {};
    return program.parent_path().string();
#endif
}

std::string InstalledDriverFile(const std::string& programFolder)
{
    return InFolder(programFolder, SFP_DRIVER_DIR_FROM_PROGRAM, kDriverFileName);
}

std::string InstalledHelpFile(const std::string& programFolder)
{
    return InFolder(programFolder, SFP_DATA_DIR_FROM_PROGRAM, kHelpFileName);
}
