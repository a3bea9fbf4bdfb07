// Helpers shared by the simulated VISA's tests: the library, configurations, sessions.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "visa_library.h"

namespace simvisa_test {

using Clock = std::chrono::steady_clock;
/// The built-in digitizer's resource.
inline constexpr const char* kDigitizer = "VXI0::24::INSTR";

inline VisaLibrary& Lib()
{
    static VisaLibrary library(SIMVISA_LIBRARY_PATH);
    return library;
}

inline std::string ExamplePath(const std::string& name)
{
    return std::string(SIMVISA_EXAMPLES_DIR) + "/" + name;
}

/// @brief Points SIMVISA_CONFIG at a file (or clears it) for the life of the object. The
/// configuration is read when the first resource-manager session opens.
class ConfigScope {
public:
    explicit ConfigScope(const std::string& path)
    {
        if (path.empty())
            platform::RemoveEnvironment("SIMVISA_CONFIG");
        else
            platform::SetEnvironment("SIMVISA_CONFIG", path);
    }
    ~ConfigScope() { platform::RemoveEnvironment("SIMVISA_CONFIG"); }
    ConfigScope(const ConfigScope&) = delete;
    ConfigScope& operator=(const ConfigScope&) = delete;
};

// Writes YAML text to a fresh file in the test's temporary folder and returns its path.
// The name carries the process id: ctest runs the cases of one fixture as parallel
// processes, and one of them truncating a file another is reading made searches fail.
inline std::string WriteYaml(const std::string& name, const std::string& text)
{
    const std::string path = testing::TempDir() + "simvisa_" + name + "_" +
                             std::to_string(platform::CurrentProcessId()) + ".yaml";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

/// @brief A default resource-manager session, closed at the end of the scope.
struct Rm {
    Rm() { status = Lib().OpenDefaultRM(&session); }
    ~Rm()
    {
        if (session != VI_NULL) Lib().Close(session);
    }
    Rm(const Rm&) = delete;
    Rm& operator=(const Rm&) = delete;
    ViSession session = VI_NULL;
    ViStatus status = VI_SUCCESS;
};

/// @brief An instrument session, closed at the end of the scope unless already closed.
struct Instr {
    Instr(ViSession rm, const std::string& name)
    {
        status = Lib().Open(rm, name.c_str(), VI_NO_LOCK, 0, &session);
    }
    ~Instr()
    {
        if (session != VI_NULL) Lib().Close(session);
    }
    Instr(const Instr&) = delete;
    Instr& operator=(const Instr&) = delete;
    ViSession session = VI_NULL;
    ViStatus status = VI_SUCCESS;
};

// Every resource a search finds, in order; `status` gets viFindRsrc's status.
inline std::vector<std::string> FindAll(ViSession rm, const char* expr, ViStatus* status = nullptr)
{
    std::vector<std::string> names;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    const ViStatus found = Lib().FindRsrc(rm, expr, &list, &count, desc);
    if (status) *status = found;
    if (found < VI_SUCCESS) return names;
    names.push_back(desc);
    for (ViUInt32 i = 1; i < count; ++i) {
        if (Lib().FindNext(list, desc) < VI_SUCCESS) break;
        names.push_back(desc);
    }
    Lib().Close(list);
    return names;
}

inline ViStatus WriteText(ViSession s, const std::string& text)
{
    ViUInt32 written = 0;
    return Lib().Write(s, reinterpret_cast<ViConstBuf>(text.data()),
                       static_cast<ViUInt32>(text.size()), &written);
}

// One viRead of up to `count` bytes.
inline std::string ReadOnce(ViSession s, ViUInt32 count, ViStatus* status)
{
    std::string buf(count, '\0');
    ViUInt32 got = 0;
    *status = Lib().Read(s, reinterpret_cast<ViPBuf>(buf.data()), count, &got);
    buf.resize(got);
    return buf;
}

// A 16-bit attribute read into a 32-bit variable, as the program does; only the low 16 bits
// are the attribute's.
inline ViStatus GetAttr16(ViSession s, ViAttr attr, ViUInt16& value)
{
    ViUInt32 raw = 0;
    const ViStatus status = Lib().GetAttribute(s, attr, &raw);
    value = static_cast<ViUInt16>(raw & 0xFFFF);
    return status;
}

} // namespace simvisa_test
