// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace norvelo {

// Checks which input decides when several are given. The executable's folder and the home folder
// are the same in each case, so only the three varied inputs can change the result.
TEST(DataFolder, FollowsTheRuleInOrder)
{
    struct Case {
        const char* home;
        bool exeWritable;
        const char* xdg;
        const char* expected;
    };
    // From the top: norveloHome wins over everything; without it a writable executable folder is
    // used; an empty norveloHome counts as unset, and the XDG folder gets "norvelo" appended; with
    // nothing else left, the path is built from the home folder.
    const Case cases[] = {
        {"/n/home", true, "/x", "/n/home"},
        {nullptr, true, "/x", "/opt/norvelo/bin"},
        {"", false, "/x", "/x/norvelo"},
        {nullptr, false, nullptr, "/u/.local/share/norvelo"},
    };
    for (const auto& c : cases) {
        DataFolderInputs in;
        in.norveloHome = c.home;
        in.executableFolder = "/opt/norvelo/bin";
        in.executableFolderWritable = c.exeWritable;
        in.xdgDataHome = c.xdg;
        in.home = "/u";
        EXPECT_EQ(ResolveDataFolder(in), fs::path(c.expected));
    }
}

// Gives each test an empty folder and removes it afterwards. The process id in the name keeps test
// processes that run side by side apart.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("norvelo-file-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// The second content is shorter than the first, so bytes left over from the first write would show
// up in the comparison.
TEST_F(FileTest, AtomicWriteReplacesContentAndLeavesNoTemporary)
{
    const fs::path p = m_dir / "x.dat";
    const std::vector<std::uint8_t> one{1, 2, 3};
    ASSERT_TRUE(WriteFileAtomically(p, one).ok());
    const std::vector<std::uint8_t> two{9};
    ASSERT_TRUE(WriteFileAtomically(p, two).ok());
    const auto read = ReadWholeFile(p);
    EXPECT_EQ(read.status, ReadStatus::Ok);
    EXPECT_EQ(read.bytes, two);
    EXPECT_FALSE(fs::exists(m_dir / "x.dat.tmp"));
    // A file that does not exist has a status of its own, distinct from one that exists but cannot
    // be read.
    EXPECT_EQ(ReadWholeFile(m_dir / "missing").status, ReadStatus::Missing);
}

// Had the write gone through the link, the new bytes would be in elsewhere, and the rename would
// have made the target itself a link. The checks below rule out both.
TEST_F(FileTest, AtomicWriteClearsWhatAnEarlierSaveLeftAndFollowsNoLink)
{
    const fs::path p = m_dir / "fdb.dat";
    const fs::path elsewhere = m_dir / "elsewhere";
    {
        // The unnamed stream is closed at the end of this statement, so the four bytes are in the
        // file before anything reads it.
        std::ofstream(elsewhere) << "keep";
    }
    // A link where the temporary file goes, as a stale leftover or planted.
    fs::create_symlink(elsewhere, m_dir / "fdb.dat.tmp");
    const std::vector<std::uint8_t> bytes{4, 5};
    ASSERT_TRUE(WriteFileAtomically(p, bytes).ok());
    EXPECT_EQ(ReadWholeFile(p).bytes, bytes);
    EXPECT_FALSE(fs::is_symlink(p));
    EXPECT_EQ(ReadWholeFile(elsewhere).bytes, (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::exists(m_dir / "fdb.dat.tmp"));
}

TEST_F(FileTest, AFileThatCannotBeReadIsReportedUnreadable)
{
    // A folder in place of the file cannot be read as a file, even by root.
    fs::create_directories(m_dir / "fdb.dat");
    EXPECT_EQ(ReadWholeFile(m_dir / "fdb.dat").status, ReadStatus::Unreadable);
}

} // namespace norvelo
