// Running one of our programs as a shell or a script would, for tests of what it writes
// and how it ends. POSIX only.
#pragma once

#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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

/// Runs args[0] (a bare name through PATH) with exactly env, standard input from
/// /dev/null, standard output and error into files in folder; whileRunning (if any) is
/// called with its process id once it started.
inline CRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::filesystem::path& folder,
                       const std::function<void(pid_t)>& whileRunning = {})
{
    const std::filesystem::path out = folder / "stdout";
    const std::filesystem::path err = folder / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    CRun r;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return r;
    }
    if (whileRunning) whileRunning(pid);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    r.out = ReadWholeFile(out);
    r.err = ReadWholeFile(err);
    return r;
}
