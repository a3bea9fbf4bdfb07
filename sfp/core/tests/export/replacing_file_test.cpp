#include "export/replacing_file.h"
#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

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

} // namespace
