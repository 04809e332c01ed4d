// SPDX-License-Identifier: GPL-3.0-or-later
// Adding and removing friends against an engine in virtual time, and the rules of the friend
// list's rows and context menu.
#include "engine/engine_fixture.h"
#include "friends/friend_requests.h"
#include "friends/friend_rules.h"

#include <gtest/gtest.h>

namespace norvelo::test {
namespace {

// Checks friend requests against the fixture's engine, and the plain rules behind rows, menu and
// typed ids without one. AddFriendById writes its record at once, while AddSelectedFriend and
// RemoveFriend put a request into a mailbox with room for one, which FThreadOnEvent empties and
// carries out. The tests therefore look at the table before and after that call. The helpers take
// the engine lock themselves, so the tests call them outside their own guarded blocks.
class FriendRequestsTest : public EngineFixture {
protected:
    // The own id must be known to the engine, since the OwnId answers depend on comparing a
    // request with it.
    void SetUp() override
    {
        EngineFixture::SetUp();
        EngineLockGuard guard(engine->lock());
        me().UserId = MakeUserId("me");
    }
    // Returns null when the table has no such id. Tests look the record up again after each step
    // rather than keep the pointer, because a step may change the table.
    const FriendRecord* record(const char* id)
    {
        EngineLockGuard guard(engine->lock());
        return engine->friends().find(MakeUserId(id));
    }
    std::size_t count()
    {
        EngineLockGuard guard(engine->lock());
        return engine->friends().FriendCount();
    }
};

TEST_F(FriendRequestsTest, AddsByIdAtOnceAndIgnoresOwnIdAndPendingAdds)
{
    FriendRequests requests(*engine);
    EXPECT_EQ(requests.AddFriendById(u"alice"), FriendRequestResult::Done);
    ASSERT_NE(record("alice"), nullptr);
    EXPECT_EQ(record("alice")->IsFriend, 1u);
    // A friend just added starts without a link, so the row stays grey until one comes up.
    EXPECT_EQ(record("alice")->LinkStateA, PeerLinkStateA::Reset);

    EXPECT_EQ(requests.AddFriendById(u"me"), FriendRequestResult::OwnId);
    EXPECT_EQ(record("me"), nullptr);

    // Fills the mailbox with another user's add. AddFriendById does not use the mailbox for its
    // own work, yet it holds back while an add waits there: bob gets Pending and no record.
    ASSERT_TRUE(engine->FriendAddRequest.put(MakeUserId("carol")));
    EXPECT_EQ(requests.AddFriendById(u"bob"), FriendRequestResult::Pending);
    EXPECT_EQ(record("bob"), nullptr);
    EXPECT_EQ(count(), 1u);
}

TEST_F(FriendRequestsTest, RefusesIdsThatAreNotUserIds)
{
    FriendRequests requests(*engine);
    // Both routes check the id before they touch anything, so neither the table nor the mailbox
    // changes. The last id has 16 letters, one more than allowed.
    for (const std::u16string_view id : {u"", u"Alice", u"a-b", u"abcdefghijklmnop"}) {
        EXPECT_EQ(requests.AddFriendById(id), FriendRequestResult::BadId);
        EXPECT_EQ(requests.AddSelectedFriend(id), FriendRequestResult::BadId);
    }
    EXPECT_EQ(count(), 0u);
    EXPECT_FALSE(engine->FriendAddRequest.pending());
}

TEST_F(FriendRequestsTest, AddingAUserKnownFromACallOnlyMakesHimAFriend)
{
    {
        EngineLockGuard guard(engine->lock());
        FriendRecord caller;
        caller.UserId = MakeUserId("dave");
        caller.ContactedMe = 1;
        // The number serves as a marker: if it is still 77 afterwards, the existing record was
        // updated and not replaced by a fresh one.
        caller.UserNumber = 77;
        engine->friends().append(caller);
    }
    FriendRequests requests(*engine);
    EXPECT_EQ(requests.AddSelectedFriend(u"dave"), FriendRequestResult::Done);
    EXPECT_EQ(record("dave")->IsFriend, 0u); // the F thread has not run yet
    // dave's request still occupies the mailbox, so erin is turned away and not queued.
    EXPECT_EQ(requests.AddSelectedFriend(u"erin"), FriendRequestResult::Pending);

    engine->FThreadOnEvent();
    EXPECT_EQ(record("dave")->IsFriend, 1u);
    EXPECT_EQ(record("dave")->UserNumber, 77u);
    // One record, not two: the add found dave by his id and only set IsFriend.
    EXPECT_EQ(count(), 1u);
    EXPECT_FALSE(engine->FriendAddRequest.pending());
    EXPECT_EQ(requests.AddSelectedFriend(u"me"), FriendRequestResult::OwnId);
}

TEST_F(FriendRequestsTest, RemovesThroughTheMailboxOneAtATime)
{
    addFriend("alice", 1);
    addFriend("bob", 2);
    FriendRequests requests(*engine);
    EXPECT_EQ(requests.RemoveFriend(u"alice"), FriendRequestResult::Done);
    // Pending means that the request is dropped, not kept for later: after FThreadOnEvent alice is
    // gone and bob is still there.
    EXPECT_EQ(requests.RemoveFriend(u"bob"), FriendRequestResult::Pending);
    engine->FThreadOnEvent();
    EXPECT_EQ(record("alice"), nullptr);
    EXPECT_NE(record("bob"), nullptr);
    // RemoveFriend does not look for the id in the table first. An unknown id is accepted as well,
    // and carrying it out leaves bob's record as it was.
    EXPECT_EQ(requests.RemoveFriend(u"zed"), FriendRequestResult::Done);
    engine->FThreadOnEvent();
    EXPECT_EQ(count(), 1u);
}

TEST_F(FriendRequestsTest, RowStatesListFriendsAndCallersInTableOrder)
{
    addFriend("alice", 1).Presence = 1;
    {
        EngineLockGuard guard(engine->lock());
        FriendRecord pushed; // a server push: neither friend nor caller
        pushed.UserId = MakeUserId("srv");
        engine->friends().append(pushed);
        FriendRecord caller;
        caller.UserId = MakeUserId("carl");
        caller.ContactedMe = 1;
        // Only LinkStateB is set here, and linkUp must still be true: either of the two link
        // states is enough.
        caller.LinkStateB = PeerLinkStateB::LinkBRelayed;
        engine->friends().append(caller);
        engine->friends().append(FriendRecord{}); // empty id
    }
    FriendRequests requests(*engine);
    // Four records give two rows. The server push and the record with an empty id drop out, and
    // the others keep their order in the table.
    const auto rows = requests.rowStates();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, u"alice");
    EXPECT_EQ(rows[0].presence, 1u);
    EXPECT_FALSE(rows[0].linkUp);
    EXPECT_EQ(rows[1].id, u"carl");
    EXPECT_TRUE(rows[1].linkUp);
}

TEST(AddFriendInput, AcceptsWholeUserIdsOnly)
{
    // nullopt means that the text is accepted. The longest accepted text has 15 characters; 16
    // give TooLong. An é is refused although it would fit into one byte.
    struct Case {
        std::u16string_view text;
        std::optional<AddFriendInputError> error;
    } cases[] = {
        {u"alice", std::nullopt},
        {u"a1b2c3", std::nullopt},
        {u"abcdefghijklmno", std::nullopt},
        {u"", AddFriendInputError::Empty},
        {u"abcdefghijklmnop", AddFriendInputError::TooLong},
        {u"Alice", AddFriendInputError::BadCharacter},
        {u"ab-c", AddFriendInputError::BadCharacter},
        {u"ab c", AddFriendInputError::BadCharacter},
        {u"\u6570", AddFriendInputError::BadCharacter},
        {u"caf\u00e9", AddFriendInputError::BadCharacter},
    };
    // The text after << is only a label for a failure; characters beyond one byte do not survive
    // the conversion.
    for (const Case& c : cases)
        EXPECT_EQ(CheckAddFriendInput(c.text), c.error)
            << std::string(c.text.begin(), c.text.end());
}

TEST(FriendRowRules, TextIsBlackOnlyWhilePresentAndLinked)
{
    EXPECT_EQ(RowTextColor(1, true), FriendTextColor::Black);
    EXPECT_EQ(RowTextColor(4, true), FriendTextColor::Black);
    // Neither condition is enough alone: presence 0 with a link is grey, and so is presence 1
    // without one.
    EXPECT_EQ(RowTextColor(0, true), FriendTextColor::Grey);
    EXPECT_EQ(RowTextColor(1, false), FriendTextColor::Grey);
    FriendRecord f;
    for (const PeerLinkStateA a : {PeerLinkStateA::LinkARelayed, PeerLinkStateA::LinkADirect}) {
        f.LinkStateA = a;
        EXPECT_TRUE(FriendLinkUp(f)) << a;
    }
    f.LinkStateA = PeerLinkStateA::ProbesAnswered;
    EXPECT_FALSE(FriendLinkUp(f));
    // LinkStateA stays at ProbesAnswered, which does not count as a link, so the result comes from
    // LinkStateB alone.
    f.LinkStateB = PeerLinkStateB::LinkBDirect;
    EXPECT_TRUE(FriendLinkUp(f));
}

TEST(FriendMenuRules, ItemsFollowTheRecordAndTheCall)
{
    // The four flags are given by position, so a change in the order of the record's fields would
    // alter these cases without a compile error.
    const FriendMenuRecord linkedFriend{false, true, false, true};
    const FriendMenuRecord caller{true, false, true, false};

    auto s = PlanFriendMenu(false, linkedFriend, CallPartnerState::Idle, u"", u"alice");
    EXPECT_TRUE(s.call);
    EXPECT_FALSE(s.stopCall);
    EXPECT_TRUE(s.sendMessage);
    EXPECT_FALSE(s.addFriend);

    // Stopping is offered because the partner's id and the row's id are both carl. In the next
    // case the row is alice while carl is on the line, so she gets neither call nor stop.
    s = PlanFriendMenu(false, caller, CallPartnerState::InCall, u"carl", u"carl");
    EXPECT_FALSE(s.call);
    EXPECT_TRUE(s.stopCall);
    EXPECT_FALSE(s.sendMessage);
    EXPECT_TRUE(s.addFriend);
    EXPECT_TRUE(s.blockChecked);

    s = PlanFriendMenu(false, caller, CallPartnerState::InCall, u"carl", u"alice");
    EXPECT_FALSE(s.call);
    EXPECT_FALSE(s.stopCall);

    // The same linked friend could be called while Idle; LoggedOut alone takes the call item away.
    s = PlanFriendMenu(false, linkedFriend, CallPartnerState::LoggedOut, u"", u"alice");
    EXPECT_FALSE(s.call);
    EXPECT_FALSE(s.stopCall);

    // On the log page a user without a record can only be added.
    s = PlanFriendMenu(true, std::nullopt, CallPartnerState::Idle, u"", u"nobody");
    EXPECT_TRUE(s.addFriend);
    EXPECT_FALSE(s.block);
    EXPECT_FALSE(s.viewProfile);

    // Elsewhere a missing record leaves the items as they were.
    FriendMenuState before;
    // Set to true so that a state carried over can be told from one built anew, in which the item
    // would be off.
    before.sendMessage = true;
    s = PlanFriendMenu(false, std::nullopt, CallPartnerState::Idle, u"", u"nobody", before);
    EXPECT_TRUE(s.sendMessage);
}

TEST(FriendMenuRules, RowIdIsTheTextUpToTheFirstSpace)
{
    EXPECT_EQ(RowUserId(u"alice"), u"alice");
    EXPECT_EQ(RowUserId(u"bob 12:00 missed"), u"bob");
    // Without a space the id is cut after 16 characters: of these 19 letters, a to p remain.
    EXPECT_EQ(RowUserId(u"abcdefghijklmnopqrs"), u"abcdefghijklmnop");
}

} // namespace
} // namespace norvelo::test
