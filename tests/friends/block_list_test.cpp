// SPDX-License-Identifier: GPL-3.0-or-later
// The block list and its file: the record layout, loading and saving, the id and case rules,
// and keeping the friend records' Blocked flags in step with it.
#include "engine/engine_fixture.h"
#include "friends/block_list.h"
#include "friends/blocked_friends.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace norvelo::test {
namespace {

namespace fs = std::filesystem;

// Tests the block list at three levels: the bytes of its file, the list object that loads and
// saves them, and the Blocked flags of friend records that must agree with it. Expected file
// contents are built from zero-filled records by small helpers and compared byte for byte with
// what was written. The file tests each work in a fresh temporary folder, so a missing, unreadable
// or unwritable file can be staged without touching other tests.
std::vector<std::uint8_t> record(std::u16string_view text, std::size_t units = 32)
{
    std::vector<std::uint8_t> r(kBlockRecordSize, 0);
    // Text beyond `units` is cut off. Exactly 32 units fill the 64 bytes and leave no room for a
    // NUL, which the parser test uses.
    for (std::size_t i = 0; i < text.size() && i < units; ++i) {
        r[2 * i] = static_cast<std::uint8_t>(text[i] & 0xff);
        r[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return r;
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class BlockListFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = ::testing::TempDir() + "blk_XXXXXX";
        // mkdtemp replaces the X's in the string itself, so afterwards tmpl holds the name of the
        // folder created.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        file = dir / "Norvelo.blk";
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    // A missing file reads as empty, so tests that care about the difference also check that it
    // exists.
    std::vector<std::uint8_t> read()
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
    fs::path file;
};

TEST(BlockFileFormat, TakesWholeRecordsUpToTheFirstEmptyOne)
{
    // Two records make 128 bytes; the two extra bytes in the second case bring it to 130, and that
    // started record is ignored.
    const std::vector<std::uint8_t> two = join({record(u"alice"), record(u"bob")});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::u16string> ids;
    } cases[] = {
        {"empty file", {}, {}},
        {"130 bytes: two records and a partial one",
         join({two, std::vector<std::uint8_t>{'c', 0}}),
         {u"alice", u"bob"}},
        {"an empty second record ends the list",
         join({record(u"alice"), record(u""), record(u"bob")}),
         {u"alice"}},
        {"a record without its NUL stops at 31 units",
         record(std::u16string(40, u'x')),
         {std::u16string(31, u'x')}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseBlockFile(c.bytes), c.ids) << c.what;
}

TEST(BlockFileFormat, WritesUtf16RecordsZeroFilled)
{
    // Each record is 64 bytes: "bob" takes 6 and leaves 58 zeros, "z9" takes 4 and leaves 60.
    EXPECT_EQ(
        FormatBlockFile({u"bob", u"z9"}),
        join({std::vector<std::uint8_t>{'b', 0, 'o', 0, 'b', 0}, std::vector<std::uint8_t>(58, 0),
              std::vector<std::uint8_t>{'z', 0, '9', 0}, std::vector<std::uint8_t>(60, 0)}));
}

// The length limit lies between the 15 letters accepted here and the 16 refused below. Space,
// hyphen and a non-ASCII letter are refused as well, as is the empty id.
TEST(BlockedIdRule, FoldsCaseAndRefusesWhatCannotBeAnId)
{
    EXPECT_EQ(NormaliseBlockedId(u"Bob42"), u"bob42");
    EXPECT_EQ(NormaliseBlockedId(u"abcdefghijklmno"), u"abcdefghijklmno");
    for (std::u16string_view bad : {u"", u"a b", u"abcdefghijklmnop", u"bob\u00e9", u"bo-b"})
        EXPECT_FALSE(NormaliseBlockedId(bad)) << std::string(bad.begin(), bad.end());
}

TEST_F(BlockListFile, SavedListReadsBackInOrder)
{
    BlockList list(file);
    // Loading a missing file creates an empty one and reports that as Created, not as an error.
    EXPECT_EQ(list.load(), BlockList::LoadResult::Created);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(read().empty());
    EXPECT_EQ(list.add(u"carol"), BlockList::AddResult::Added);
    EXPECT_EQ(list.add(u"alice"), BlockList::AddResult::Added);
    ASSERT_TRUE(list.save());
    // Entries keep the order in which they were added; they are not sorted.
    EXPECT_EQ(read(), join({record(u"carol"), record(u"alice")}));
    // No temporary file may remain after a successful save.
    EXPECT_FALSE(fs::exists(dir / "Norvelo.blk.tmp"));

    BlockList again(file);
    EXPECT_EQ(again.load(), BlockList::LoadResult::Read);
    EXPECT_EQ(again.entries(), (std::vector<std::u16string>{u"carol", u"alice"}));
    EXPECT_TRUE(again.remove(u"carol"));
    // The second removal finds nothing and says so.
    EXPECT_FALSE(again.remove(u"carol"));
    ASSERT_TRUE(again.save());
    EXPECT_EQ(read(), record(u"alice"));
}

TEST_F(BlockListFile, IdsCompareWithoutRegardToCase)
{
    // An older file may hold an id as it was typed.
    write(record(u"Carol"));
    BlockList list(file);
    ASSERT_EQ(list.load(), BlockList::LoadResult::Read);
    EXPECT_TRUE(list.isBlocked(u"carol"));
    EXPECT_TRUE(list.isBlocked(MakeUserId("carol")));
    // Matches the "Carol" read from the file, so no second entry appears in another case.
    EXPECT_EQ(list.add(u"CAROL"), BlockList::AddResult::AlreadyListed);

    EXPECT_EQ(list.add(u"Bob"), BlockList::AddResult::Added);
    EXPECT_EQ(list.add(u"bob"), BlockList::AddResult::AlreadyListed);
    EXPECT_EQ(list.add(u"b o b"), BlockList::AddResult::BadId);
    EXPECT_TRUE(list.isBlocked(u"BOB"));
    EXPECT_FALSE(list.isBlocked(u"bo"));
    EXPECT_FALSE(list.isBlocked(u""));
    // An id from the file keeps its spelling, while an added one is stored folded: "Carol" stays,
    // "Bob" becomes "bob".
    EXPECT_EQ(list.entries(), (std::vector<std::u16string>{u"Carol", u"bob"}));
    EXPECT_TRUE(list.remove(u"carol"));
    EXPECT_FALSE(list.isBlocked(u"carol"));
}

TEST_F(BlockListFile, UnreadableFileIsNeverOverwritten)
{
    // A folder where the file should be: it cannot be read, so the list must not replace it.
    fs::create_directory(file);
    BlockList list(file);
    EXPECT_EQ(list.load(), BlockList::LoadResult::Unreadable);
    EXPECT_FALSE(list.loaded());
    // The change is accepted in memory even though the file could not be read; only saving is
    // refused.
    list.add(u"bob");
    std::string error;
    EXPECT_FALSE(list.save(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(file));

    // Tried again later, once it can be read.
    fs::remove(file);
    EXPECT_EQ(list.load(), BlockList::LoadResult::Created);
    // The later load keeps what was added in the meantime, so bob is still blocked although the
    // new file is empty.
    EXPECT_TRUE(list.isBlocked(u"bob"));
}

TEST_F(BlockListFile, FailedSaveLeavesTheOldFileAndKeepsTheChange)
{
    write(record(u"alice"));
    BlockList list(file);
    ASSERT_EQ(list.load(), BlockList::LoadResult::Read);
    // The temporary file cannot be written.
    fs::create_directories(dir / "Norvelo.blk.tmp" / "x");
    list.add(u"bob");
    std::string error;
    EXPECT_FALSE(list.save(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(read(), record(u"alice"));
    // A failed save does not roll back the change in memory, so a later save can still write it.
    EXPECT_TRUE(list.isBlocked(u"bob"));
}

class BlockedFriendsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // The base class builds the engine that the tests use, so it goes first.
        EngineFixture::SetUp();
        std::string tmpl = ::testing::TempDir() + "blkf_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        list = std::make_unique<BlockList>(dir / "Norvelo.blk");
        // Either loaded state will do; an unreadable list would refuse every save.
        ASSERT_NE(list->load(), BlockList::LoadResult::Unreadable);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Only for ids already added as friends, since the result of find() is used without a null
    // check.
    std::uint32_t blockedFlag(const char* id)
    {
        EngineLockGuard guard(engine->lock());
        return engine->friends().find(MakeUserId(id))->Blocked;
    }

    fs::path dir;
    std::unique_ptr<BlockList> list;
};

TEST_F(BlockedFriendsTest, ToggleBlocksAndUnblocksRecordAndListTogether)
{
    addFriend("alice", 1);
    list->add(u"carol");
    ASSERT_TRUE(list->save());

    EXPECT_EQ(ToggleBlockedUser(*engine, *list, u"alice"), BlockToggle::Blocked);
    EXPECT_EQ(blockedFlag("alice"), 1u);
    EXPECT_TRUE(list->isBlocked(u"alice"));
    EXPECT_EQ(ToggleBlockedUser(*engine, *list, u"alice"), BlockToggle::Unblocked);
    EXPECT_EQ(blockedFlag("alice"), 0u);
    // Unblocking alice leaves the unrelated entry in place.
    EXPECT_EQ(list->entries(), std::vector<std::u16string>{u"carol"});

    // A user without a record is left alone.
    EXPECT_EQ(ToggleBlockedUser(*engine, *list, u"dave"), BlockToggle::NoRecord);
    EXPECT_FALSE(list->isBlocked(u"dave"));
}

TEST_F(BlockedFriendsTest, ApplyingTheListSetsEveryRecordsFlag)
{
    addFriend("alice", 1);
    // Starts out blocked without being on the list, so the test shows that applying the list also
    // clears flags. Alice covers the other direction, from 0 to 1.
    addFriend("bob", 2).Blocked = 1;
    list->add(u"Alice");
    ApplyBlockList(*engine, *list);
    EXPECT_EQ(blockedFlag("alice"), 1u);
    EXPECT_EQ(blockedFlag("bob"), 0u);
}

} // namespace
} // namespace norvelo::test
