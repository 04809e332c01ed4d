// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/friend_db.h"
#include "engine/user_id.h"
#include "platform/data_folder.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace norvelo {

namespace {

namespace fi = friend_image;
using Image = std::array<std::uint8_t, FriendRecord::kImageSize>;

// Builds friend records, turns them into their fixed-size file image and back, and then saves and
// loads whole tables through a file. The image tests pin the byte layout and show that run-time
// state is neither written nor taken back, and that records with a bad id are refused. The
// database tests build on that: a file is plain images one after another, and loading filters what
// it finds. The sample record and the encode helper are shared, so expected values are had by
// building the same sample again.
FriendRecord sample(const char* id, std::uint32_t number)
{
    FriendRecord r;
    r.Status = 2;
    r.UserId = MakeUserId(id);
    r.UserNumber = number;
    r.IsFriend = 1;
    r.PublicIp = htonl(0x0A000001);
    r.PublicPort = htons(35353);
    r.LanIp = htonl(0xC0A80105);
    r.LanPort = htons(35354);
    r.PeerAddr.sin_family = AF_INET;
    r.PeerAddr.sin_port = htons(35353);
    r.PeerAddr.sin_addr.s_addr = htonl(0x0A000001);
    r.Profile.UserId = r.UserId;
    // Year, month and day are packed into one word: 1990, 4 and 1 give 0x07C60401.
    r.Profile.Birthday = (1990u << 16) | (4u << 8) | 1u;
    r.Profile.Sex = 1;
    r.Profile.Language = 3;
    r.Profile.Name[0] = 'A';
    r.Profile.Mail[0] = 'm';
    return r;
}

Image encode(const FriendRecord& r)
{
    // Zeroed first, so that a byte encodeImage leaves alone is 0 and two images can be compared
    // whole.
    Image image{};
    r.encodeImage(image);
    return image;
}

} // namespace

// Pins the file format. Apart from the status byte the checks use literal offsets, so a shifted
// offset constant fails here instead of moving both sides of the comparison together.
TEST(FriendRecordImage, FieldsSitAtTheirOffsets)
{
    FriendRecord r = sample("alice", 0x11223344);
    r.Blocked = 1;
    r.ContactedMe = 1;
    r.LinkStateA = PeerLinkStateA::LinkADirect;
    r.LinkStateB = PeerLinkStateB::LinkBDirect;
    r.ProbeFlags = {1, 0, 1, 0};
    r.NextTextMessageId = 0x0102;
    r.Presence = 3;      // run-time: not in the image
    r.DirectAllowed = 1; // run-time
    const Image image = encode(r);
    const std::uint8_t* p = image.data();

    EXPECT_EQ(image.size(), 17784u);
    EXPECT_EQ(p[fi::Status], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1)), "alice");
    EXPECT_EQ(wire::loadU32(p + 20), 0x11223344u);
    EXPECT_EQ(wire::loadU32(p + 24), 0u);
    EXPECT_EQ(wire::loadU32(p + 40), 0u);
    EXPECT_EQ(wire::loadU32(p + 64), 1u);
    EXPECT_EQ(wire::loadU32(p + 68), 1u);
    EXPECT_EQ(wire::loadU32(p + 72), 1u);
    EXPECT_EQ(p[76], 10);   // public IP in network order
    // 35353 is 0x8A19, so the high byte 0x8A comes first.
    EXPECT_EQ(p[84], 0x8A); // port 35353, network order, then two zero bytes
    EXPECT_EQ(p[85], 0x19);
    EXPECT_EQ(p[86], 0);
    EXPECT_EQ(wire::loadU16(p + 92), 2u); // PeerAddr family
    EXPECT_EQ(p[94], 0x8A);               // PeerAddr port, network order
    EXPECT_EQ(p[96], 10);                 // PeerAddr address
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 108)), "alice"); // profile id
    EXPECT_EQ(p[140], 'A');                                                  // profile name
    EXPECT_EQ(wire::loadU32(p + 204), (1990u << 16) | (4u << 8) | 1u);
    EXPECT_EQ(p[208], 1);
    EXPECT_EQ(p[209], 3);
    EXPECT_EQ(p[226], 'm');
    // Link states are stored as their enumerator numbers, so renumbering those enums would change
    // what existing files mean.
    EXPECT_EQ(wire::loadU32(p + 268), 21u);
    EXPECT_EQ(wire::loadU32(p + 272), 25u);
    // Each probe flag takes four bytes: flags 0 and 2, the ones set, land at 276 and 284.
    EXPECT_EQ(wire::loadU32(p + 276), 1u);
    EXPECT_EQ(wire::loadU32(p + 284), 1u);
    EXPECT_EQ(wire::loadU16(p + 4134), 0x0102u);
    EXPECT_EQ(p[17783], 0);
}

// Overwrites run-time fields of a good image and decodes it: the id and the number must survive,
// the overwritten fields must not.
TEST(FriendRecordImage, DecodeKeepsThePersistentFieldsAndZeroesTheRest)
{
    Image image = encode(sample("bob", 7));
    // A crafted file with run-time garbage: slot counts, references, document state.
    wire::storeU32(image.data() + fi::Presence, 4);
    wire::storeU16(image.data() + fi::TextOutCount, 0xFFFF);
    wire::storeU32(image.data() + fi::DocSender, 0xDEADBEEF);
    wire::storeU32(image.data() + fi::WbRecvState, 18);
    wire::storeU32(image.data() + fi::LinkStateA, 21);
    image[fi::WantedTitle] = 'x';

    const auto r = FriendRecord::decodeImage(image);
    ASSERT_TRUE(r);
    EXPECT_EQ(UserIdText(r->UserId), "bob");
    EXPECT_EQ(r->UserNumber, 7u);
    EXPECT_EQ(r->Presence, 0u);
    EXPECT_EQ(r->WbRecvState, 0u);
    EXPECT_EQ(r->LinkStateA, PeerLinkStateA::Reset);
    EXPECT_TRUE(r->WantedTitle.empty());
    // Comparing the whole re-encoded image also covers the overwritten fields that have no check
    // of their own, such as the text count and the document sender.
    EXPECT_EQ(encode(*r), encode(sample("bob", 7)));
}

TEST(FriendRecordImage, RejectsIdsThatAreNotIds)
{
    const std::vector<std::vector<std::uint8_t>> bad{
        {},                                 // empty
        {'B', 'o', 'b'},                    // upper case
        {'a', '/', 'b'},                    // a path
        std::vector<std::uint8_t>(16, 'a'), // no NUL inside 16 bytes
    };
    for (const auto& id : bad) {
        Image image = encode(sample("x", 1));
        // Clears the whole 16-byte id field first; otherwise the empty id would still read as "x"
        // and the record would decode.
        std::fill(image.begin() + 1, image.begin() + 17, 0);
        std::copy(id.begin(), id.end(), image.begin() + 1);
        EXPECT_FALSE(FriendRecord::decodeImage(image)) << std::string(id.begin(), id.end());
    }
}

class FriendDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name keep parallel runs out of each other's folders.
        dir = fs::temp_directory_path() /
              ("norvelo-fdb-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "fdb.dat";
    }
    void TearDown() override { fs::remove_all(dir); }
    void writeRaw(const std::vector<std::uint8_t>& bytes)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(WriteFileAtomically(path, bytes).ok());
    }
    // Joins images with no header or separator, so record n starts at byte n * 17784.
    std::vector<std::uint8_t> images(std::initializer_list<FriendRecord> records)
    {
        std::vector<std::uint8_t> out;
        for (const auto& r : records) {
            const Image image = encode(r);
            out.insert(out.end(), image.begin(), image.end());
        }
        return out;
    }

    fs::path dir;
    fs::path path;
};

TEST_F(FriendDbTest, SaveKeepsFriendsAndDropsOthersAcrossARun)
{
    FriendTable table;
    table.append(sample("alice", 5));
    FriendRecord stranger = sample("caller", 6);
    // Having contacted the user is not enough to be saved; IsFriend decides.
    stranger.IsFriend = 0;
    stranger.ContactedMe = 1;
    table.append(stranger);
    FriendRecord busy = sample("bob", 9);
    busy.Presence = 1;
    busy.LinkStateA = PeerLinkStateA::LinkADirect;
    busy.WbSendState = 3;
    table.append(busy);

    FriendDb db(path);
    ASSERT_EQ(db.SaveFriendDb(table), 1);
    EXPECT_EQ(fs::file_size(path), 2u * 17784u);

    FriendTable loaded;
    // A second FriendDb reads the file, so nothing held by the first object can stand in for what
    // was written.
    ASSERT_EQ(FriendDb(path).OpenFriendDb(loaded), 1);
    ASSERT_EQ(loaded.FriendCount(), 2u);
    EXPECT_EQ(UserIdText(loaded.at(0).UserId), "alice");
    EXPECT_EQ(loaded.at(0).UserNumber, 5u);
    EXPECT_EQ(loaded.at(0).PublicIp, sample("alice", 5).PublicIp);
    EXPECT_EQ(loaded.at(0).Profile, sample("alice", 5).Profile);
    EXPECT_EQ(UserIdText(loaded.at(1).UserId), "bob");
    EXPECT_EQ(loaded.at(1).Presence, 0u);
    EXPECT_EQ(loaded.at(1).LinkStateA, PeerLinkStateA::Reset);
    EXPECT_EQ(loaded.at(1).WbSendState, 0u);
}

TEST_F(FriendDbTest, LoadsWholeRecordsAndDropsBadOnes)
{
    auto bytes = images({sample("ann", 1), sample("ann", 2), sample("ben", 3)});
    // Byte 0 of a record is its status, so byte 35569 is the first letter of the third id; 'B'
    // makes it invalid.
    bytes[2 * 17784 + 1] = 'B';             // third record: id no longer valid
    bytes.resize(bytes.size() + 100, 0xEE); // a trailing part of a record
    writeRaw(bytes);

    FriendTable table;
    ASSERT_EQ(FriendDb(path).LoadFriendDb(table), 1);
    ASSERT_EQ(table.FriendCount(), 1u) << "the duplicate and the invalid record are dropped";
    // Of two records with the same id the first in the file wins, hence number 1 and not 2.
    EXPECT_EQ(table.at(0).UserNumber, 1u);
}

// A missing file counts as a successful load, not as an error.
TEST_F(FriendDbTest, AMissingFileIsCreatedEmpty)
{
    FriendTable table;
    ASSERT_EQ(FriendDb(path).LoadFriendDb(table), 1);
    EXPECT_EQ(table.FriendCount(), 0u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FriendDbTest, AnUnreadableFileIsNeverOverwritten)
{
    // A folder in the file's place makes reading fail even for a user whom file permissions would
    // not stop.
    fs::create_directories(path / "inner"); // exists, but cannot be read as a file
    FriendTable table;
    FriendDb db(path);
    // The load still reports 1; the unreadable file shows only in the later save, which returns 0.
    ASSERT_EQ(db.LoadFriendDb(table), 1);
    table.append(sample("new", 1));
    EXPECT_EQ(db.SaveFriendDb(table), 0);
    EXPECT_TRUE(fs::exists(path / "inner"));
}

} // namespace norvelo
