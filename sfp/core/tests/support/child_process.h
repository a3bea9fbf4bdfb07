// Running one of our programs as a shell or a script would, for tests of what it writes
// and how it ends (through the platform layer's ChildProcess, on POSIX and on Windows).
#pragma once

#include "platform/child_process.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
extern char** environ;
#endif

/// @brief How a program run ended: its exit status (128 + the signal when one ended it),
/// and everything it wrote.
struct CRun {
    int status = -1;
    std::string out;
    std::string err;
};

/// This process's environment without the variables named.
inline std::vector<std::string> EnvironmentWithout(std::initializer_list<std::string_view> names)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view var = *e;
        bool dropped = false;
        for (std::string_view name : names)
            dropped = dropped || (var.size() > name.size() && var.substr(0, name.size()) == name &&
                                  var[name.size()] == '=');
        if (!dropped) env.emplace_back(var);
    }
    return env;
}

/// Runs args[0] (a path, or a bare name through PATH) with exactly env, standard input from
/// the null device, standard output and error into files in folder; whileRunning (if any)
/// is called with the running program once it started.
inline CRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::filesystem::path& folder,
                       const std::function<void(platform::ChildProcess&)>& whileRunning = {})
{
    const std::filesystem::path out = folder / "stdout";
    const std::filesystem::path err = folder / "stderr";
    CRun r;
    {
        // Ended and closed before its files are read (Windows keeps open files locked).
        platform::ChildProcess child;
        if (!child.Start(args, env, platform::ChildProcess::Stream::File(out.string()),
                         platform::ChildProcess::Stream::File(err.string()))) {
            ADD_FAILURE() << child.Error();
            return r;
        }
        if (whileRunning) whileRunning(child);
        r.status = child.Wait();
    }
    r.out = ReadWholeFile(out);
    r.err = ReadWholeFile(err);
    return r;
}
