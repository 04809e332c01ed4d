// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/friend_table.h"
#include "engine/user_id.h"

#include <gtest/gtest.h>

namespace norvelo {

// Checks the in-memory friend table and the fixed 16-byte user ids it is keyed by. Records are
// added, marked, found and deleted by id, with an optional callback deciding who is blocked;
// lookup by number works only once a number is known. The last test covers converting, comparing
// and validating ids at the limits of their field.
TEST(FriendTable, AddMarksAnExistingRecordOrAppendsWithTheBlockList)
{
    FriendTable t;
    const auto blocked = [](const UserIdBytes& id) { return UserIdText(id) == "troll"; };
    FriendRecord pushed;
    pushed.UserId = MakeUserId("amy");
    pushed.UserNumber = 12;
    t.append(pushed);

    t.AddFriendRecord(MakeUserId("amy"), blocked);
    t.AddFriendRecord(MakeUserId("troll"), blocked);
    ASSERT_EQ(t.FriendCount(), 2u);
    EXPECT_EQ(t.at(0).IsFriend, 1u);
    EXPECT_EQ(t.at(0).UserNumber, 12u) << "an existing record is only marked";
    EXPECT_EQ(t.at(1).Blocked, 1u);
    EXPECT_EQ(t.at(1).IsFriend, 1u);
    EXPECT_EQ(t.at(1).LinkStateA, PeerLinkStateA::Reset);
    EXPECT_EQ(UserIdText(t.at(1).Profile.UserId), "troll");
}

TEST(FriendTable, FindsByIdAndNumberAndNeverByNumberZero)
{
    FriendTable t;
    // The empty callback means that nobody is on the block list.
    t.AddFriendRecord(MakeUserId("a1"), {});
    t.AddFriendRecord(MakeUserId("b2"), {});
    t.at(1).UserNumber = 77;

    std::uint32_t number = 1;
    // Starts at values the lookup must replace, so an output left unwritten would be noticed.
    std::size_t index = 9;
    EXPECT_EQ(t.FindFriendById(MakeUserId("b2"), &number, &index), 1);
    EXPECT_EQ(number, 77u);
    EXPECT_EQ(index, 1u);
    UserIdBytes id{};
    EXPECT_EQ(t.FindFriendByNumber(77, &index, &id), 1);
    EXPECT_EQ(UserIdText(id), "b2");
    EXPECT_EQ(t.FindFriendByNumber(0), 0) << "a1's number is not known yet";
    EXPECT_EQ(t.FindFriendById(MakeUserId("zz")), 0);
}

TEST(FriendTable, DeleteShiftsLaterRecordsAndIgnoresAbsentIds)
{
    FriendTable t;
    for (const char* id : {"one", "two", "three"})
        t.AddFriendRecord(MakeUserId(id), {});
    // Deleting an unknown id must leave all three records in place.
    t.DeleteFriendRecord(MakeUserId("nobody"));
    EXPECT_EQ(t.FriendCount(), 3u);
    t.DeleteFriendRecord(MakeUserId("two"));
    ASSERT_EQ(t.FriendCount(), 2u);
    EXPECT_EQ(UserIdText(t.at(1).UserId), "three");
}

TEST(UserId, ConversionsStayInsideTheirFields)
{
    UserIdBytes field{};
    WideToUserId(u"abcdefghijklmnopqrstu", field); // longer than the field
    // The 21 letters are cut to 16, which fills the field and leaves no NUL.
    EXPECT_EQ(field[15], 'p');
    EXPECT_EQ(UserIdToWide(field), u"abcdefghijklmnop") << "no read past 16 bytes";

    UserIdBytes a = MakeUserId("same");
    UserIdBytes b = a;
    b[10] = 'x'; // after the NUL: not part of the id
    EXPECT_TRUE(SameUserId(a, b));
    // A field without a NUL must compare by its full 16 bytes.
    UserIdBytes full{};
    full.fill('q');
    EXPECT_FALSE(SameUserId(full, a));
    EXPECT_TRUE(SameUserId(full, full));

    EXPECT_TRUE(IsValidUserId(std::string_view("abc123")));
    EXPECT_TRUE(IsValidUserId(std::string_view("a23456789012345")));
    // 16 characters leave no room for the NUL, so 15 is the longest valid id.
    EXPECT_FALSE(IsValidUserId(std::string_view("a234567890123456")));
    EXPECT_FALSE(IsValidUserId(std::u16string_view(u"caf\u00e9")));
    EXPECT_FALSE(IsValidUserId(std::string_view("")));
}

} // namespace norvelo
