// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data_folder.h"
#include "whiteboard/document_password.h"
#include "whiteboard/shared_doc_list.h"
#include "whiteboard/whiteboard_document.h"

#include <gtest/gtest.h>

#include <fstream>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Gives each test a folder named after itself, so tests running side by side do not share files.
// It is cleared before use as well as after, because a run that was broken off may have left files
// there.
class DocumentFolder : public ::testing::Test {
protected:
    DocumentFolder()
        : root(fs::temp_directory_path() /
               (std::string("norvelo_docs_") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name()))
        , folders(WhiteboardFolders::In(root))
    {
        fs::remove_all(root);
        fs::create_directories(folders.pageImages);
    }
    ~DocumentFolder() override { fs::remove_all(root); }

    void put(const fs::path& path, const Bytes& bytes)
    {
        // The parent is made first, so a test can write into a document folder that nothing has
        // created yet.
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(WriteFileAtomically(path, bytes).ok());
    }
    Bytes get(const fs::path& path) { return ReadWholeFile(path).bytes; }

    // The root has to be declared before the folders: members are initialised in this order, and
    // the folders are derived from it.
    fs::path root;
    WhiteboardFolders folders;
};

// The file of a document titled "ab" with the pages {0xAA} and {0xBB, 0xCC}.
const Bytes kSmallDocument = {
    'N', 'o', 'r', 'v', 'e',  'l',  'o', 'B', 'D', 'o', 'c', ':',             // magic
    1,                                                                        // no password
    0,   0,   0,   0,   0,    0,    0,   0,   0,   0,   0,   0,   0, 0, 0, 0, // password field
    0,   0,   0,   0,   0,    0,    0,   0,   0,   0,   0,   0,   0, 0, 0, 0, //
    2,   0,                                                                   // pages
    4,   0,                                                                   // title bytes
    'a', 0,   'b', 0,                                                         // title
    0,                                                                        // zero byte at 53
    1,   0,   0,   0,   0xAA,                                                 // page 0 at 54
    2,   0,   0,   0,   0xBB, 0xCC,                                           // page 1
};

TEST(WhiteboardDocument, SmallDocumentMatchesItsGoldenBytes)
{
    DocumentHeader h;
    h.title = u"ab";
    EXPECT_EQ(EncodeWhiteboardDocument(h, {{0xAA}, {0xBB, 0xCC}}), kSmallDocument);
    const auto doc = ParseWhiteboardDocument(kSmallDocument);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->header.open);
    EXPECT_EQ(doc->header.title, u"ab");
    ASSERT_EQ(doc->pages.size(), 2u);
    EXPECT_EQ(Bytes(doc->pages[1].begin(), doc->pages[1].end()), (Bytes{0xBB, 0xCC}));
    // 256 characters are 512 bytes of UTF-16, and a title of that length is refused even though
    // there are no pages.
    h.title = std::u16string(256, u'x');
    EXPECT_FALSE(EncodeWhiteboardDocument(h, {}));
}

// Damage in the fixed part or the title refuses the whole file, while damage further on only ends
// the list of pages at the last complete one.
TEST(WhiteboardDocument, TruncatedAndLyingFilesGiveOnlyWhatTheyHold)
{
    // Overwrites bytes in a copy without changing its length. Offset 45 is the page count, 47 the
    // title's length in bytes and 54 the length of page 0.
    auto with = [](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = kSmallDocument;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::size_t> pages; // none: refused
    };
    // Page 1 has its length at 59 to 62 and its data at 63 and 64. Keeping 61 bytes cuts the
    // length in half, dropping the last byte leaves one of two data bytes, and both leave just
    // page 0. An announced count of 9 gives the 2 pages present, while a count of 0 hides them.
    const Case cases[] = {
        {"whole", kSmallDocument, 2},
        {"49 bytes", Bytes(kSmallDocument.begin(), kSmallDocument.begin() + 49), std::nullopt},
        {"title past the end", with(47, {0xFF, 0xFF}), std::nullopt},
        {"cut in page 1", Bytes(kSmallDocument.begin(), kSmallDocument.end() - 1), 1},
        {"cut in page 1's length", Bytes(kSmallDocument.begin(), kSmallDocument.begin() + 61), 1},
        {"first page longer than the file", with(54, {0xFF, 0xFF, 0xFF, 0xFF}), 0},
        {"more pages announced", with(45, {9, 0}), 2},
        {"no pages announced", with(45, {0, 0}), 0},
    };
    for (const Case& c : cases) {
        const auto doc = ParseWhiteboardDocument(c.file);
        // Has to stop on a mismatch, since the expected count is read below and may be absent.
        ASSERT_EQ(doc.has_value(), c.pages.has_value()) << c.name;
        if (doc) {
            EXPECT_EQ(doc->pages.size(), *c.pages) << c.name;
        }
    }
}

TEST_F(DocumentFolder, OwnDocumentsTakeTheFirstFreeName)
{
    EXPECT_EQ(NextDocumentFileName(folders.myDocs)->filename(), "nvlwbd0.mwf");
    // The second call gives the next number although nothing was written in between, so asking for
    // a name already claims it in the folder.
    EXPECT_EQ(NextDocumentFileName(folders.myDocs)->filename(), "nvlwbd1.mwf");
    EXPECT_EQ(NextDocumentFileName(folders.myDocs)->filename(), "nvlwbd2.mwf");
    // A gap is filled before the numbers go on: with 0 removed and 1 and 2 present, the answer is
    // 0 and not 3.
    fs::remove(folders.myDocs / "nvlwbd0.mwf");
    EXPECT_EQ(NextDocumentFileName(folders.myDocs)->filename(), "nvlwbd0.mwf");
    // A folder that cannot be made.
    put(root / "plain_file", {1});
    // The parent is an ordinary file, so no folder can be created below it.
    DocumentError error{};
    EXPECT_FALSE(NextDocumentFileName(root / "plain_file" / "MyWbDir", &error));
    EXPECT_EQ(error, DocumentError::FolderUnavailable);
}

// Of three announced pages, images 0 and 2 exist. They are packed without the gap, so image 2
// comes back as page 1 when the document is read.
TEST_F(DocumentFolder, WritingPacksTheExistingPagesAndReadingUnpacksThem)
{
    put(PageImagePath(folders, 0), {1, 2, 3});
    put(PageImagePath(folders, 2), {7});
    const auto written = WriteWhiteboardDocument(folders, 3, u"Plan");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->path, folders.myDocs / "nvlwbd0.mwf");
    // The missing page is left out of the count too, so readers find every page counted.
    EXPECT_EQ(written->pages, 2);
    // A successful write removes the images it packed, so what reading restores below can only
    // come from the document.
    EXPECT_FALSE(fs::exists(PageImagePath(folders, 0)));
    EXPECT_FALSE(fs::exists(PageImagePath(folders, 2)));

    put(PageImagePath(folders, 5), {9}); // left from an earlier document
    EXPECT_EQ(ReadWhiteboardDocument(folders, written->path), 2u);
    EXPECT_EQ(get(PageImagePath(folders, 0)), (Bytes{1, 2, 3}));
    EXPECT_EQ(get(PageImagePath(folders, 1)), (Bytes{7}));
    // Reading writes the document's own two pages and leaves higher numbers alone, so callers have
    // to go by the returned count and not by the files in the folder.
    EXPECT_TRUE(fs::exists(PageImagePath(folders, 5)));
    EXPECT_FALSE(ReadWhiteboardDocument(folders, root / "missing.mwf"));

    DocumentError error{};
    EXPECT_FALSE(WriteWhiteboardDocument(folders, 1, std::u16string(256, u'x'), &error));
    EXPECT_EQ(error, DocumentError::TitleTooLong);
}

// The images are the only copy of the pages until the document is stored, so they may be removed
// only after the write succeeded.
TEST_F(DocumentFolder, AFailedWriteKeepsThePageImages)
{
    put(PageImagePath(folders, 0), {1});
    put(root / "blocker", {1});
    // Only the target folder is spoiled; the page images are still found, so the failure comes
    // from storing the document.
    WhiteboardFolders broken = folders;
    broken.myDocs = root / "blocker" / "MyWbDir";
    EXPECT_FALSE(WriteWhiteboardDocument(broken, 1, u"x"));
    EXPECT_TRUE(fs::exists(PageImagePath(folders, 0)));
}

TEST_F(DocumentFolder, PasswordsAreKeptAsVerifiersAndOldPlainOnesStillOpen)
{
    const fs::path path = folders.myDocs / "nvlwbd0.mwf";
    Bytes file = kSmallDocument;
    // A file must be longer than the header read size to be listed, so the small document is
    // padded to one byte more.
    file.resize(kDocHeaderReadSize + 1, 0);
    put(path, file);
    auto entry = ReadDocumentHeader(path);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->state, 1u);

    ASSERT_TRUE(SetDocumentPassword(path, u"secret"));
    const Bytes after = get(path);
    // The password is set in place: the flag at 12 and the 32-byte field at 13 to 44 change, and
    // the length stays.
    EXPECT_EQ(after.size(), file.size());
    EXPECT_EQ(after[12], 0);
    PasswordField field;
    std::copy(after.begin() + 13, after.begin() + 45, field.begin());
    EXPECT_TRUE(IsPasswordVerifier(field));
    // The password's UTF-16 units appear nowhere in the file.
    const Bytes units{'s', 0, 'e', 0, 'c', 0};
    EXPECT_EQ(std::search(after.begin(), after.end(), units.begin(), units.end()), after.end());
    EXPECT_TRUE(CheckDocumentPassword(field, u"secret"));
    EXPECT_FALSE(CheckDocumentPassword(field, u"Secret"));
    entry = ReadDocumentHeader(path);
    EXPECT_EQ(entry->state, 0u);
    EXPECT_FALSE(entry->plainPassword);

    // A file from before: the password in the clear.
    PasswordField plain{};
    // The old form is plain UTF-16 with the low byte first and zeros behind it, so "pw" has its
    // letters at offsets 0 and 2.
    plain[0] = 'p';
    plain[2] = 'w';
    EXPECT_TRUE(CheckDocumentPassword(plain, u"pw"));
    // The beginning of the password is not enough; the whole field has to match.
    EXPECT_FALSE(CheckDocumentPassword(plain, u"p"));
    file[12] = 0;
    std::copy(plain.begin(), plain.end(), file.begin() + 13);
    put(path, file);
    EXPECT_TRUE(ReadDocumentHeader(path)->plainPassword);

    ASSERT_TRUE(SetDocumentPassword(path, std::nullopt));
    // Removing the password must set the flag to 1 and clear bytes 13 to 44. The rest is compared
    // as well, so title and pages must come through unchanged.
    EXPECT_EQ(get(path), [&] {
        Bytes open = file;
        open[12] = 1;
        std::fill(open.begin() + 13, open.begin() + 45, 0);
        return open;
    }());
    EXPECT_FALSE(MakePasswordVerifier(u""));
    // Neither an empty password nor one of 16 characters gets a verifier.
    EXPECT_FALSE(MakePasswordVerifier(std::u16string(16, u'a')));
}

// A file of exactly the header read size is refused, and one byte more makes the same contents
// acceptable.
TEST_F(DocumentFolder, OnlyFilesLongerThanTheHeaderAreListed)
{
    Bytes file = kSmallDocument;
    file.resize(kDocHeaderReadSize, 0);
    put(root / "561.mwf", file);
    EXPECT_FALSE(ReadDocumentHeader(root / "561.mwf"));
    file.push_back(0);
    put(root / "562.mwf", file);
    const auto entry = ReadDocumentHeader(root / "562.mwf");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->title, u"ab");
    EXPECT_EQ(entry->pages, 2u);
    EXPECT_EQ(entry->path, root / "562.mwf");
    file[47] = 0x00;
    // The low byte comes first, so 00 02 is 0x0200.
    file[48] = 0x02; // 512 title bytes
    put(root / "long.mwf", file);
    EXPECT_FALSE(ReadDocumentHeader(root / "long.mwf"));
}

// After the 16-bit count, each open entry holds a flag byte, the page count, the title's length in
// bytes and the title. "ab" is therefore announced as 4, not 2.
TEST(SharedDocList, TwoOpenDocumentsMatchTheirGoldenBytes)
{
    const SharedDocEntry rows[] = {{1, 3, false, u"ab", {}}, {1, 1, false, u"c", {}}};
    const Bytes golden{0x02, 0x00, 0x01, 0x03, 0x00, 0x04, 0x00, 0x61, 0x00,
                       0x62, 0x00, 0x01, 0x01, 0x00, 0x02, 0x00, 0x63, 0x00};
    EXPECT_EQ(BuildSharedDocList(rows), golden);
    const auto parsed = ParseSharedDocList(golden);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].title, u"ab");
    EXPECT_EQ(parsed[0].pages, 3u);
    EXPECT_EQ(parsed[1].state, 1u);
    EXPECT_FALSE(BuildSharedDocList({}));
}

TEST(SharedDocList, ProtectedDocumentsArePublishedWithoutTheirPassword)
{
    const SharedDocEntry rows[] = {{0, 2, false, u"x", {}}};
    // A protected entry has a password length between the flag and the page count, which open
    // entries lack. It is written as 0 with no password after it.
    EXPECT_EQ(BuildSharedDocList(rows), (Bytes{1, 0, 0, 0, 0, 2, 0, 2, 0, 'x', 0}));
    // An older client's list with a password: the entry is read, the password skipped.
    const auto parsed = ParseSharedDocList(Bytes{1, 0, 0, 2, 0, 'p', 0, 2, 0, 2, 0, 'x', 0});
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].state, 0u);
    EXPECT_EQ(parsed[0].title, u"x");
}

// Entries have no fixed size, so after one that does not fit the start of the next is unknown.
// Reading ends there and keeps the entries before it.
TEST(SharedDocList, ReadingStopsAtAnEntryThatDoesNotFit)
{
    struct Case {
        const char* name;
        Bytes list;
        std::size_t entries;
    };
    // In the second case the second title announces 4 bytes and only 2 follow, which leaves the
    // first entry.
    const Case cases[] = {
        {"count only", {3, 0}, 0},
        {"title past the end", {2, 0, 1, 1, 0, 2, 0, 'a', 0, 1, 1, 0, 4, 0, 'b', 0}, 1},
        {"password of 34 bytes", Bytes{1, 0, 0, 34, 0}, 0},
        {"title of 1,024 bytes", Bytes{1, 0, 1, 1, 0, 0x00, 0x04}, 0},
        {"flag 7 is open", {1, 0, 7, 1, 0, 0, 0}, 1},
        {"empty", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseSharedDocList(c.list).size(), c.entries) << c.name;
}

} // namespace

} // namespace norvelo::test
