// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/friend_documents.h"
#include "whiteboard/whiteboard_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks how a friend's documents are merged into rows from two sources: the copies kept in a
// folder and the list the friend published. Real document files are written with the program's own
// encoder into a folder named after the process id, so test runs at the same time do not share it.
// The folder is made before each test and removed after it. ListReceivedDocuments reads the
// folder, and BuildFriendDocRows puts its result together with the published bytes.
class FriendDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    fs::path copy(const std::string& name, std::u16string title, bool open, int pages = 1)
    {
        DocumentHeader h;
        h.title = std::move(title);
        h.open = open;
        const auto bytes = EncodeWhiteboardDocument(h, std::vector<Bytes>(pages, Bytes(600, 7)));
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        return p;
    }

    const fs::path dir =
        fs::temp_directory_path() / ("norvelo_frienddocs_" + std::to_string(::getpid()));
};

// Two published documents: "ab" open with 3 pages, "c" protected with 1.
const Bytes kPublished{0x02, 0x00, 0x01, 0x03, 0x00, 0x04, 0x00, 'a',  0x00, 'b',
                       0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 'c',  0x00};

TEST_F(FriendDocumentsTest, CopiesComeFirstAndAPublishedTitleWithACopyIsShownOnce)
{
    // Written before wbfr0.ffr but expected after it, so the order does not follow the order of
    // writing.
    const fs::path second = copy("wbfr1.ffr", u"ab", false, 2);
    const fs::path first = copy("wbfr0.ffr", u"zz", true);
    // The right kind of name without a valid document in it; the next file is the reverse, a valid
    // document with another extension. Neither gives a row.
    std::ofstream(dir / "wbfr2.ffr") << "not a document";
    copy("wbfr3.txt", u"other", true);

    const auto rows = BuildFriendDocRows(ListReceivedDocuments(dir), kPublished);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].title, u"zz");
    EXPECT_EQ(rows[0].state, 3u) << "a copy of an open document";
    EXPECT_EQ(rows[0].path, first);
    EXPECT_EQ(rows[1].title, u"ab");
    // The friend publishes "ab" as open, yet the row says protected: for a copy, its own header
    // decides.
    EXPECT_EQ(rows[1].state, 2u) << "a copy of a protected document";
    EXPECT_EQ(rows[1].path, second);
    EXPECT_EQ(rows[2].title, u"c");
    EXPECT_EQ(rows[2].state, 0u);
    EXPECT_TRUE(rows[2].path.empty());
}

TEST_F(FriendDocumentsTest, TwoCopiesOfOneTitleEachKeepTheirOwnFile)
{
    const fs::path a = copy("wbfr0.ffr", u"ab", true);
    const fs::path b = copy("wbfr5.ffr", u"ab", true);
    // Equal titles are merged between a copy and the published list, not between two copies.
    const auto rows = BuildFriendDocRows(ListReceivedDocuments(dir), std::nullopt);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, a);
    EXPECT_EQ(rows[1].path, b);
}

TEST_F(FriendDocumentsTest, WithoutAListOnlyTheCopiesAreShown)
{
    // A missing folder gives an empty list and no error.
    EXPECT_TRUE(BuildFriendDocRows(ListReceivedDocuments(dir / "missing"), std::nullopt).empty());
    const auto rows = BuildFriendDocRows({}, kPublished);
    ASSERT_EQ(rows.size(), 2u);
    // Without a copy, the state is the published open flag and the page count comes from the list.
    EXPECT_EQ(rows[0].state, 1u);
    EXPECT_EQ(rows[0].pages, 3u);
}

} // namespace

} // namespace norvelo::test
