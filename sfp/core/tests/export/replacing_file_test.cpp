#include "export/replacing_file.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class ReplacingFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (m_dir / name).string(); }
    static std::string Read(const std::string& path) { return ReadWholeFile(path); }
    /// The names in the folder, so that a left-over temporary file shows.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    CScratchFolder m_scratch{"sfp-save"};
    fs::path m_dir = m_scratch.Path();
};

TEST_F(ReplacingFileTest, WritesANewFileAndReplacesAnOldOneWhole)
{
    std::string error = "stale";
    ASSERT_TRUE(SaveFileReplacing(Path("a.csv"), "first\n", error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(Read(Path("a.csv")), "first\n");
    ASSERT_TRUE(SaveFileReplacing(Path("a.csv"), "second, longer\n", error));
    EXPECT_EQ(Read(Path("a.csv")), "second, longer\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.csv"})) << "no temporary file left";
}

TEST_F(ReplacingFileTest, TheFinalNameAppearsOnlyOnCommit)
{
    CReplacingFile file;
    ASSERT_TRUE(file.Open(Path("b.csv")));
    ASSERT_TRUE(file.Write("part one,"));
    EXPECT_FALSE(fs::exists(Path("b.csv")));
    EXPECT_TRUE(fs::exists(file.TempPath()));
    EXPECT_EQ(fs::path(file.TempPath()).parent_path(), m_dir)
        << "beside the final file, so rename stays on one disk";
    ASSERT_TRUE(file.Write("part two"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read(Path("b.csv")), "part one,part two");
    EXPECT_EQ(file.TempPath(), "");
}

TEST_F(ReplacingFileTest, AnAbandonedFileLeavesNothingAndTheOldFileIntact)
{
    std::string error;
    ASSERT_TRUE(SaveFileReplacing(Path("c.csv"), "old", error));
    {
        CReplacingFile file;
        ASSERT_TRUE(file.Open(Path("c.csv")));
        ASSERT_TRUE(file.Write("new but never committed"));
    }
    EXPECT_EQ(Read(Path("c.csv")), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"c.csv"}));
}

TEST_F(ReplacingFileTest, AFolderThatCannotBeWrittenSaysWhy)
{
    std::string error;
    EXPECT_FALSE(SaveFileReplacing(Path("missing/d.csv"), "x", error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_TRUE(Names().empty());

    // No permission.
    const fs::path denied = UnwritableFolder(m_dir);
    EXPECT_FALSE(SaveFileReplacing((denied / "d.csv").string(), "x", error));
    EXPECT_EQ(error, "Permission denied");
    EXPECT_FALSE(fs::exists(denied / "d.csv"));

    fs::create_directory(m_dir / "dir.csv");
    EXPECT_FALSE(SaveFileReplacing(Path("dir.csv"), "x", error))
        << "a folder is not replaced by a file";
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(m_dir / "dir.csv"));
}

#if !defined(_WIN32)
// A file size limit, links, FIFOs, devices and /proc are POSIX matters; on Windows the
// saving is the plain temporary file and rename (replacing_file.cpp).

// A disk that fills up half way: the file size limit makes the write fail as a full disk
// would, for root too.
TEST_F(ReplacingFileTest, ADiskFullHalfWayLeavesNoHalfWrittenFile)
{
    std::string error;
    ASSERT_TRUE(SaveFileReplacing(Path("e.csv"), "old", error));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved_ok = SaveFileReplacing(Path("e.csv"), std::string(100000, 'x'), error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(Read(Path("e.csv")), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"e.csv"}));
}

// Saving through a link used to replace the link with a file, and saving to a FIFO or a
// device replaced it too: the FIFO's reader got nothing, and root's "-o /dev/stdout" put a
// regular file in place of the system's /dev/stdout.
TEST_F(ReplacingFileTest, ALinkIsWrittenThroughAndStaysALink)
{
    std::string error;
    // l1 -> sub/l2 -> t.csv, each relative to its own link's folder.
    fs::create_directory(m_dir / "sub");
    ASSERT_TRUE(SaveFileReplacing(Path("sub/t.csv"), "old", error));
    fs::create_symlink("t.csv", m_dir / "sub" / "l2");
    fs::create_symlink("sub/l2", m_dir / "l1");
    ASSERT_TRUE(SaveFileReplacing(Path("l1"), "new", error)) << error;
    EXPECT_TRUE(fs::is_symlink(m_dir / "l1"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "sub" / "l2"));
    EXPECT_EQ(Read(Path("sub/t.csv")), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"l1", "sub"})) << "no temporary file left";

    // A dangling link: its target is made, the link kept.
    fs::create_symlink(m_dir / "sub" / "made.csv", m_dir / "dangling");
    ASSERT_TRUE(SaveFileReplacing(Path("dangling"), "made", error)) << error;
    EXPECT_TRUE(fs::is_symlink(m_dir / "dangling"));
    EXPECT_EQ(Read(Path("sub/made.csv")), "made");

    // A loop is an error, not a hang; a link to a folder is not replaced.
    fs::create_symlink("loop-b", m_dir / "loop-a");
    fs::create_symlink("loop-a", m_dir / "loop-b");
    EXPECT_FALSE(SaveFileReplacing(Path("loop-a"), "x", error));
    EXPECT_EQ(error, "Too many levels of symbolic links");
    fs::create_symlink("sub", m_dir / "folder");
    EXPECT_FALSE(SaveFileReplacing(Path("folder"), "x", error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_TRUE(fs::is_symlink(m_dir / "loop-a"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "folder"));
}

TEST_F(ReplacingFileTest, WhatIsNotARegularFileIsWrittenDirectly)
{
    std::string error;
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: a save that may not wait says so at once.
    EXPECT_FALSE(SaveFileReplacing(fifo, "x", error));
    EXPECT_EQ(error, "no program is reading it");

    // A reader that comes later gets everything, more than the pipe holds at once.
    std::string received;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
        if (fd >= 0) close(fd);
    });
    const std::string data(300000, 'p');
    int waits = 0;
    CReplacingFile file;
    const bool saved =
        file.Open(fifo, [&] { return ++waits < 400; }) && file.Write(data) && file.Commit();
    file.Abandon();
    if (!saved) close(open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // lets the reader end
    reader.join();
    EXPECT_TRUE(saved) << file.Error();
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A device: neither replaced nor truncated. One of the test's own where it may make one:
    // as root, a fault here would replace the system's /dev/null.
    std::string device = "/dev/null";
    if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const int fd = open(Path("null").c_str(), O_WRONLY); // none opens on a "nodev" disk
        if (fd >= 0) device = Path("null");
        if (fd >= 0) close(fd);
    }
    EXPECT_TRUE(SaveFileReplacing(device, "into nothing", error)) << error;
    EXPECT_TRUE(fs::is_character_file(device));

    // A process's open file, as /dev/stdout is: a pipe gets the data, a regular file has it
    // added after what is there already (a shell's ">>").
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    fs::create_symlink("/proc/self/fd/" + std::to_string(pipe_ends[1]), m_dir / "stdout");
    EXPECT_TRUE(SaveFileReplacing(Path("stdout"), "piped", error)) << error;
    close(pipe_ends[1]);
    char piped[16] = {};
    EXPECT_EQ(read(pipe_ends[0], piped, sizeof piped), 5);
    EXPECT_STREQ(piped, "piped");
    close(pipe_ends[0]);
    const int log = open(Path("log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(log, 0);
    ASSERT_EQ(write(log, "before\n", 7), 7);
    EXPECT_TRUE(SaveFileReplacing("/proc/self/fd/" + std::to_string(log), "after\n", error));
    close(log);
    EXPECT_EQ(Read(Path("log")), "before\nafter\n");
    EXPECT_TRUE(fs::is_symlink(m_dir / "stdout"));
}
#endif

} // namespace
