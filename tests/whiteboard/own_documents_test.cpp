// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folder.h"
#include "whiteboard/own_documents.h"

#include <gtest/gtest.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Checks the user's own documents against real files: scanning, publishing, protecting and
// deleting. The print helper writes page images and has them packed into a document, and a test
// then scans the folder into an OwnDocuments and compares rows, files and published bytes. Each
// test works below a folder named after itself, which is emptied before and after. The root is
// declared before the folders because they are derived from it.
class OwnDocumentsTest : public ::testing::Test {
protected:
    OwnDocumentsTest()
        : root(fs::temp_directory_path() /
               (std::string("norvelo_own_") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
        , folders(WhiteboardFolders::In(root))
    {
        // Clears what an interrupted run may have left, since old documents would be scanned as
        // well.
        fs::remove_all(root);
        fs::create_directories(folders.pageImages);
    }
    ~OwnDocumentsTest() override { fs::remove_all(root); }

    // Prints a document of `pages` one-byte pages.
    fs::path print(std::u16string_view title, int pages)
    {
        // Page i is filled with the value i. Every call writes from page 0 again, so a document
        // has to be packed before the next one is printed.
        for (int i = 0; i < pages; ++i)
            EXPECT_TRUE(WriteFileAtomically(PageImagePath(folders, i),
                                            Bytes(600, static_cast<std::uint8_t>(i)))
                            .ok());
        return WriteWhiteboardDocument(folders, pages, title)->path;
    }

    fs::path root;
    WhiteboardFolders folders;
};

TEST_F(OwnDocumentsTest, TheScanListsTheDocumentsAndTheirPublishedList)
{
    print(u"ab", 3);
    print(u"c", 1);
    // Has the right extension but is too short for a document; the next file is long enough but
    // has another extension. The scan leaves out both.
    WriteFileAtomically(folders.myDocs / "short.mwf", Bytes(100, 0));
    WriteFileAtomically(folders.myDocs / "other.txt", Bytes(1000, 0));
    OwnDocuments own(folders.myDocs);
    own.ScanMyDocuments();
    ASSERT_EQ(own.rows().size(), 2u);
    EXPECT_EQ(own.rows()[0].title, u"ab");
    EXPECT_EQ(own.rows()[0].pages, 3u);
    // File names are numbered, and the second document printed gets 1.
    EXPECT_EQ(own.rows()[1].path, folders.myDocs / "nvlwbd1.mwf");
    EXPECT_EQ(own.BuildPublishedList(),
              (Bytes{0x02, 0x00, 0x01, 0x03, 0x00, 0x04, 0x00, 0x61, 0x00, 0x62, 0x00, 0x01, 0x01,
                     0x00, 0x02, 0x00, 0x63, 0x00}));
    const auto found = own.FindDocumentFile(u"c");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, folders.myDocs / "nvlwbd1.mwf");
    // The second value of the result is the file's size in bytes.
    EXPECT_EQ(found->second, fs::file_size(found->first));
    EXPECT_FALSE(own.FindDocumentFile(u"none"));
}

TEST_F(OwnDocumentsTest, ProtectingAndOpeningChangeTheFileThenTheRow)
{
    print(u"x", 1);
    OwnDocuments own(folders.myDocs);
    own.ScanMyDocuments();
    ASSERT_TRUE(own.SetPassword(0, u"k3y"));
    EXPECT_EQ(own.rows()[0].state, 0u);
    // The header is read from disk again, which shows that the file changed and not just the row
    // in memory.
    EXPECT_EQ(ReadDocumentHeader(own.rows()[0].path)->state, 0u);
    EXPECT_EQ(own.BuildPublishedList(), (Bytes{1, 0, 0, 0, 0, 1, 0, 2, 0, 'x', 0}));
    EXPECT_FALSE(own.SetPassword(0, u"Key")); // not allowed: nothing changes
    EXPECT_EQ(own.rows()[0].state, 0u);
    // An empty password removes the protection, so the state returns to 1.
    ASSERT_TRUE(own.SetPassword(0, u""));
    EXPECT_EQ(own.rows()[0].state, 1u);
    EXPECT_EQ(ReadDocumentHeader(own.rows()[0].path)->state, 1u);
    // A file that is gone cannot be rewritten; the row stays as it was.
    fs::remove(own.rows()[0].path);
    // The password itself is allowed; the call fails because the file is missing, and the row
    // keeps state 1.
    EXPECT_FALSE(own.SetPassword(0, u"abc"));
    EXPECT_EQ(own.rows()[0].state, 1u);
}

TEST_F(OwnDocumentsTest, DeletingTellsWhetherTheShownDocumentWent)
{
    const fs::path first = print(u"one", 1);
    const fs::path second = print(u"two", 2);
    OwnDocuments own(folders.myDocs);
    own.ScanMyDocuments();
    own.setOpened(second);
    // Starts as true so that the false expected below must have been written by Delete.
    bool wasOpened = true;
    ASSERT_TRUE(own.Delete(0, &wasOpened));
    EXPECT_FALSE(wasOpened);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(own.opened());
    // Index 0 again: with "one" gone, "two" has moved up from row 1.
    ASSERT_TRUE(own.Delete(0, &wasOpened));
    EXPECT_TRUE(wasOpened);
    EXPECT_FALSE(own.opened());
    EXPECT_TRUE(own.rows().empty());
    // Friends learn that nothing is left: the empty list goes out in place of the last one.
    EXPECT_EQ(own.BuildPublishedList(), (std::vector<std::uint8_t>{0, 0}));
    // No row is left, so index 0 is out of range and the call reports failure. The second argument
    // may be left out.
    EXPECT_FALSE(own.Delete(0));
}

} // namespace

} // namespace norvelo::test
