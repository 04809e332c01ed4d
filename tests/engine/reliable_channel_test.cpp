// SPDX-License-Identifier: GPL-3.0-or-later
// The channels' rules in virtual time: alice's engine against a scripted bob.
#include "protocol/wire.h"

#include "reliable_fixture.h"

namespace norvelo::test {

namespace {

constexpr std::uint32_t kAlice = 11;
constexpr std::uint32_t kBob = 22;
// Carol is a friend only in the test that befriends her; in the others she stands for an unknown
// user.
constexpr std::uint32_t kCarol = 33;

// Only alice has an engine. Bob is a friend record and an address: his datagrams are handed
// straight to alice's channels, and what she sends is read back from alice.sent. Nothing answers
// her unless a test does so itself.
class ReliableChannelTest : public ::testing::Test {
protected:
    void SetUp() override { alice.befriend(MakeUserId("bob"), kBob, bobAt); }

    // CP ticks of 50 ms: the sender steps and the completion steps take turns.
    void tick(int n = 1)
    {
        // The clock moves after the engine has run, so the first tick still happens at the old
        // time. Because the two kinds of step alternate, tick(2) is the least that surely includes
        // a completion step, and n ticks hold about n / 2 sender turns.
        for (int i = 0; i < n; ++i) {
            alice.engine->CpThreadTick();
            net.deliver();
            clock.advance(50);
        }
    }
    void run(std::uint32_t ms) { tick(static_cast<int>(ms / 50)); }

    // With clear set, the whole record of sent datagrams is emptied, including those with other
    // codes, so that a test can count only what follows.
    std::vector<Bytes> sent(MsgCode code, bool clear = false)
    {
        std::vector<Bytes> out;
        for (const Bytes& d : alice.sent)
            if (DatagramCode(d) == static_cast<std::uint32_t>(code))
                out.push_back(d);
        if (clear)
            alice.sent.clear();
        return out;
    }
    std::vector<PieceView> piecesSent(MsgCode code = MsgCode::TextPiece)
    {
        // The datagrams are kept in the fixture so that the views made from them stay usable after
        // the return. The next call replaces them, so use up one result before asking for another.
        m_keep = sent(code);
        std::vector<PieceView> out;
        for (const Bytes& d : m_keep)
            out.push_back(*ParsePiece(d));
        return out;
    }
    // The length is in bytes. The result is 1 when the message was queued and 0 when it was
    // refused.
    int queueText(std::size_t length, const char16_t* peer = u"bob", std::uint8_t seed = 1)
    {
        const Bytes m = patterned(length, seed);
        return alice.messages->QueueTextMessage(u"alice", peer, m);
    }
    // Builds one datagram as bob would send it, so that tests can lose, repeat or reorder pieces.
    // The index must be below the number of pieces in the message.
    static Bytes piece(const Bytes& message, std::uint16_t id, std::size_t index,
                       MsgCode code = MsgCode::TextPiece, std::uint32_t sender = kBob,
                       std::uint32_t receiver = kAlice)
    {
        Bytes pieces = CutIntoPieces(code, message);
        StampPieces(pieces, id, sender, receiver);
        // Every piece fills a slot of kPieceSize in the cut buffer, even a last one with little
        // data, so the index alone gives the offset.
        const auto at = pieces.begin() + static_cast<std::ptrdiff_t>(index * kPieceSize);
        return Bytes(at, at + static_cast<std::ptrdiff_t>(kPieceSize));
    }
    // A zeroed address has family 0, which stands for "from bob's usual address".
    void fromBob(const Bytes& datagram, sockaddr_in from = {})
    {
        alice.messages->onDatagram(datagram, from.sin_family ? from : bobAt);
    }
    // The delivered texts without the sender id in front.
    std::vector<Bytes> texts()
    {
        std::vector<Bytes> out;
        for (const Bytes& p : alice.delivered(UiMsg::WM_TEXT_MESSAGE_ARRIVED))
            out.emplace_back(p.begin() + 32, p.end());
        return out;
    }
    // Completions and resend requests travel under the same code. Byte 22 tells them apart, with 1
    // for a completion, and the message id is in the two bytes before it.
    std::vector<std::uint16_t> ackedIds(MsgCode code = MsgCode::TextAck, int flag = 1)
    {
        std::vector<std::uint16_t> out;
        for (const Bytes& d : sent(code))
            if (d[22] == flag)
                out.push_back(wire::loadU16(d.data() + 20));
        return out;
    }

    FakeClock clock;
    SimNet net;
    // Built from net and clock, so it must be declared after them; it is then also destroyed
    // before them.
    SimParty alice{net, clock, "alice", kAlice, simAddress("10.0.0.1")};
    const sockaddr_in bobAt = simAddress("10.0.0.2");
    std::vector<Bytes> m_keep;
};

TEST_F(ReliableChannelTest, QueueRefusesEmptyOverlongAndUnknownPeers)
{
    EXPECT_EQ(queueText(0), 0);
    EXPECT_EQ(queueText(65536), 0);
    EXPECT_EQ(queueText(10, u"carol"), 0);
    // An id has 32 bytes, so 16 UTF-16 characters would fill it completely.
    EXPECT_EQ(queueText(10, u"bobbobbobbobbobb"), 0); // 16 characters
    EXPECT_EQ(queueText(65535), 1);
    EXPECT_EQ(queueText(1), 1);
}

TEST_F(ReliableChannelTest, SendsOnePiecePerHundredMillisecondsOldestFirstOnlyWhenLoggedIn)
{
    // Queueing already works in this state; only the sending waits for the login.
    alice.engine->setServerLinkState(ServerLinkState::ServerUp);
    ASSERT_EQ(queueText(513), 1); // id 0: two pieces
    ASSERT_EQ(queueText(1), 1);   // id 1: one piece
    // 20 ticks, an even number, so the next tick is a sender turn again and the count below starts
    // on it.
    run(1000);
    EXPECT_TRUE(sent(MsgCode::TextPiece).empty());

    alice.engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    for (int t = 1; t <= 8; ++t) {
        tick();
        // Pieces leave on odd ticks: (1 + 1) / 2 = 1 after tick 1, still 1 after tick 2, 2 after
        // tick 3 and 3 after tick 5. The cap of 3 shows that nothing is repeated this early.
        EXPECT_EQ(sent(MsgCode::TextPiece).size(), std::min((t + 1) / 2, 3)) << "tick " << t;
    }
    const auto pieces = piecesSent();
    ASSERT_EQ(pieces.size(), 3u);
    const std::vector<std::pair<int, int>> order{{0, 0}, {0, 1}, {1, 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].messageId, order[i].first);
        EXPECT_EQ(pieces[i].pieceIndex, order[i].second);
        EXPECT_EQ(pieces[i].sender, kAlice);
        EXPECT_EQ(pieces[i].receiver, kBob);
    }
    // A piece carries 512 bytes of text, so 513 leave one byte for the second.
    EXPECT_EQ(pieces[1].data.size(), 1u);
}

TEST_F(ReliableChannelTest, FullOutgoingTableRefusesTheMessage)
{
    // No tick runs in this test, so no entry can leave the table by being sent or by growing old.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(queueText(1), 1) << i;
    EXPECT_EQ(queueText(1), 0);

    // An acknowledgement frees its entry wherever it stands in the table, here in the middle and
    // before the message was ever sent.
    fromBob(BuildCompletionAck(MsgCode::TextAck, kBob, kAlice, 17));
    ASSERT_EQ(queueText(1), 1);
    EXPECT_EQ(queueText(1), 0);
    EngineLockGuard guard(alice.engine->lock());
    const FriendRecord& bob = *alice.engine->friends().find(MakeUserId("bob"));
    EXPECT_EQ(bob.Messages.Text.OutCount, 256);
    // Ids 0 to 255 went to the first 256 messages and 256 to the one that took the freed entry.
    // Both refusals left the counter alone.
    EXPECT_EQ(bob.NextTextMessageId, 257); // a refusal takes no id
}

TEST_F(ReliableChannelTest, CursorStaysOnAFriendUntilHisPiecesAreOut)
{
    alice.befriend(MakeUserId("carol"), kCarol, simAddress("10.0.0.3"));
    ASSERT_EQ(queueText(513), 1);
    ASSERT_EQ(queueText(1, u"carol"), 1);
    // One sender turn: bob's first piece is out and his second is still due when his next message
    // is queued.
    tick(2);
    ASSERT_EQ(queueText(1), 1); // queued for bob meanwhile
    // Short enough that no repeat of an unacknowledged message, due after 2 s, gets into the list.
    run(1000);
    std::vector<std::uint32_t> receivers;
    for (const PieceView& p : piecesSent())
        receivers.push_back(p.receiver);
    // The message queued late for bob still goes before carol's older one, because the cursor
    // moves on only when bob has nothing left to send.
    EXPECT_EQ(receivers, (std::vector<std::uint32_t>{kBob, kBob, kBob, kCarol}));
}

TEST_F(ReliableChannelTest, UnacknowledgedMessageRepeatsItsLastPieceAndIsDroppedAfter16Seconds)
{
    ASSERT_EQ(queueText(513), 1);
    tick(4);
    ASSERT_EQ(sent(MsgCode::TextPiece, true).size(), 2u);
    // An acknowledgement for an id that is not in the table must not free another message.
    fromBob(BuildCompletionAck(MsgCode::TextAck, kBob, kAlice, 5)); // no such message
    EXPECT_TRUE(alice.messages->textSenderHasWork());

    run(15000);
    const auto repeats = piecesSent();
    // One repeat every 2 s gives 7 within 15 s. The last piece is enough to make the receiver
    // answer, either with a completion or with a request for what it lacks.
    ASSERT_EQ(repeats.size(), 7u);
    for (const PieceView& p : repeats)
        EXPECT_EQ(p.pieceIndex, 1);
    EXPECT_TRUE(alice.messages->textSenderHasWork());
    // Together with the 15 s before, this passes the 16 s limit.
    run(1200);
    EXPECT_FALSE(alice.messages->textSenderHasWork());
    alice.sent.clear();
    run(5000);
    EXPECT_TRUE(alice.sent.empty());
}

TEST_F(ReliableChannelTest, AShortMessagesRepeatIsNotHeldBackByALongOneBeingSent)
{
    // The short message's only piece is lost (nobody answers here); the long one behind it
    // takes 12.8 s to send. The repeat goes out every 2 s all the same.
    ASSERT_EQ(queueText(10, u"bob", 1), 1);
    ASSERT_EQ(queueText(65535, u"bob", 2), 1);
    run(7000);
    const auto pieces = piecesSent();
    ASSERT_FALSE(pieces.empty());
    // The oldest message goes first, so the first piece sent belongs to the short one.
    const std::uint16_t shortId = pieces.front().messageId;
    std::size_t shortPieces = 0;
    std::size_t longPieces = 0;
    for (const PieceView& p : pieces)
        (p.messageId == shortId ? shortPieces : longPieces) += 1;
    EXPECT_GE(shortPieces, 3u); // the first and a repeat about every 2 s
    // 65535 bytes make 128 pieces. Fewer than that shows the long message was still under way, so
    // the repeats really went out in between.
    EXPECT_LT(longPieces, 128u);
}

TEST_F(ReliableChannelTest, ResendRequestSendsTheWholeMessageAgain)
{
    ASSERT_EQ(queueText(1025), 1); // three pieces
    tick(6);
    ASSERT_EQ(sent(MsgCode::TextPiece, true).size(), 3u);
    // The map has one byte per piece, 1 for received and 0 for missing. Only the middle piece is
    // missing here, yet all three are sent again.
    fromBob(BuildResendRequest(MsgCode::TextAck, kBob, kAlice, 0, Bytes{1, 0, 1}));
    tick(6);
    std::vector<int> indexes;
    for (const PieceView& p : piecesSent())
        indexes.push_back(p.pieceIndex);
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2}));

    // The completion ends the message, and with it the repeats that would otherwise start after 2
    // s.
    fromBob(BuildCompletionAck(MsgCode::TextAck, kBob, kAlice, 0));
    EXPECT_FALSE(alice.messages->textSenderHasWork());
    alice.sent.clear();
    run(5000);
    EXPECT_TRUE(alice.sent.empty());
}

TEST_F(ReliableChannelTest, DeliversTextWithTheSenderIdThenAcknowledges)
{
    const Bytes m = patterned(513, 9);
    // The last piece comes first, as may happen with datagrams. Id 40 is also the first one seen
    // from bob, so it is not held back for the ids below it.
    fromBob(piece(m, 40, 1));
    tick(2);
    EXPECT_TRUE(texts().empty());
    fromBob(piece(m, 40, 0));
    tick(2);
    const auto arrived = alice.ui.of(UiMsg::WM_TEXT_MESSAGE_ARRIVED);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_TRUE(arrived[0].sent);
    // The length handed to the window covers the 32 bytes of the sender id as well as the text.
    EXPECT_EQ(arrived[0].wParam, 32u + 513u);
    // The id is the name in UTF-16, low byte first, filled up with zeros to 32 bytes.
    Bytes id(32, 0);
    id[0] = 'b';
    id[2] = 'o';
    id[4] = 'b';
    EXPECT_EQ(Bytes(arrived[0].payload.begin(), arrived[0].payload.begin() + 32), id);
    EXPECT_EQ(texts(), std::vector<Bytes>{m});
    EXPECT_EQ(ackedIds(), std::vector<std::uint16_t>{40});
    EXPECT_EQ(sent(MsgCode::TextAck)[0].size(), kCompletionAckSize);
}

TEST_F(ReliableChannelTest, IgnoresPiecesFromStrangersOtherReceiversAndOtherAddresses)
{
    const Bytes m = patterned(20, 3);
    fromBob(piece(m, 1, 0, MsgCode::TextPiece, kCarol, kAlice));
    fromBob(piece(m, 2, 0, MsgCode::TextPiece, kBob, kCarol));
    fromBob(piece(m, 3, 0), simAddress("10.0.0.9"));
    // The header still announces 20 bytes of text but only 19 follow, so the piece must be dropped
    // and not read past its end.
    Bytes truncated = piece(m, 4, 0);
    truncated.resize(kPieceHeaderSize + 19);
    fromBob(truncated);
    // Longer than the one second after which missing pieces are asked for, so the silence shows
    // that no assembly was begun.
    run(3000);
    EXPECT_TRUE(texts().empty());
    EXPECT_TRUE(alice.sent.empty());

    // Delivered at once, which shows that ids 1 to 4 left no trace: a known earlier id would have
    // made this one wait.
    fromBob(piece(m, 5, 0));
    tick(2);
    EXPECT_EQ(texts(), std::vector<Bytes>{m});
}

TEST_F(ReliableChannelTest, RefusesTheMessagesOfABlockedUser)
{
    const Bytes m = patterned(20, 3);
    // Blocked by his record's flag, then by the block list alone: neither is taken nor
    // acknowledged.
    {
        EngineLockGuard guard(alice.engine->lock());
        alice.engine->friends().find(MakeUserId("bob"))->Blocked = 1;
    }
    fromBob(piece(m, 1, 0));
    // A blocked sender gets neither a completion nor a resend request, so from his side the
    // message simply stays unanswered.
    run(3000);
    {
        EngineLockGuard guard(alice.engine->lock());
        alice.engine->friends().find(MakeUserId("bob"))->Blocked = 0;
    }
    alice.engine->hooks.IsBlocked = [](const UserIdBytes& id) {
        return SameUserId(id, MakeUserId("bob"));
    };
    fromBob(piece(m, 2, 0));
    run(3000);
    EXPECT_TRUE(texts().empty());
    EXPECT_TRUE(alice.sent.empty());

    // Without a hook nobody counts as blocked by the list.
    alice.engine->hooks.IsBlocked = nullptr;
    fromBob(piece(m, 3, 0));
    tick(2);
    EXPECT_EQ(texts(), std::vector<Bytes>{m});
}

TEST_F(ReliableChannelTest, AsksForMissingPiecesEverySecondAndGivesUpAtTheNinthTry)
{
    const Bytes m = patterned(1500, 4); // three pieces
    fromBob(piece(m, 8, 0));
    run(3600);
    const auto early = sent(MsgCode::TextAck);
    // The requests go out after about 1, 2 and 3 s.
    ASSERT_EQ(early.size(), 3u);
    EXPECT_EQ(early[0], BuildResendRequest(MsgCode::TextAck, kAlice, kBob, 8, Bytes{1, 0, 0}));

    fromBob(piece(m, 8, 0)); // a duplicate piece starts the tries again
    run(20000);
    // The duplicate set the count back to zero, so 8 more requests follow the first 3. The ninth
    // try sends nothing and drops the message, which the empty incoming table confirms.
    EXPECT_EQ(sent(MsgCode::TextAck).size(), 3u + 8u);
    EngineLockGuard guard(alice.engine->lock());
    EXPECT_EQ(alice.engine->friends().find(MakeUserId("bob"))->Messages.Text.InCount, 0);
}

TEST_F(ReliableChannelTest, IgnoresAPieceWhoseCountDiffersFromItsMessage)
{
    const Bytes m = patterned(600, 5); // two pieces
    fromBob(piece(m, 2, 0));
    // 1100 bytes need three pieces where the message under this id has two. Taking the piece would
    // mix two texts, so it is dropped and the assembly goes on untouched.
    fromBob(piece(patterned(1100, 5), 2, 1)); // same id, three pieces
    tick(2);
    EXPECT_TRUE(texts().empty());
    fromBob(piece(m, 2, 1));
    tick(2);
    EXPECT_EQ(texts(), std::vector<Bytes>{m});
}

TEST_F(ReliableChannelTest, NeverDeliversAMessageTwiceButAcknowledgesItAgain)
{
    const Bytes m = patterned(100, 6);
    fromBob(piece(m, 4, 0));
    tick(2);
    ASSERT_EQ(texts().size(), 1u);
    for (int i = 0; i < 3; ++i) {
        // The delivered message has to be remembered across these gaps, 15 s in all, or a late
        // repeat would show the text again.
        run(5000);
        fromBob(piece(m, 4, 0));
    }
    run(3000);
    EXPECT_EQ(texts().size(), 1u);
    // One acknowledgement for the delivery and one for each repeat. Without the later ones a
    // sender who lost the first would go on repeating.
    EXPECT_EQ(ackedIds(), (std::vector<std::uint16_t>{4, 4, 4, 4}));
}

TEST_F(ReliableChannelTest, NewerTextWaitsForAnOlderOneStillBeingAssembled)
{
    const Bytes five = patterned(700, 5), six = patterned(10, 6);
    fromBob(piece(five, 5, 0));
    fromBob(piece(six, 6, 0));
    run(3000);
    // This piece is already held and changes nothing in the text; the next one completes it. One
    // completion step then hands on both messages, the older first.
    fromBob(piece(five, 5, 0));
    fromBob(piece(five, 5, 1));
    tick(2);
    EXPECT_EQ(texts(), (std::vector<Bytes>{five, six}));
}

TEST_F(ReliableChannelTest, NewerTextWaitsItsWaitsBehindAnOlderOneThatNeverCompletes)
{
    // The older message's first piece keeps coming again, so it is never given up, but it
    // makes no progress: the newer one is handed on after its 18th wait instead of waiting
    // for ever, and the older follows once it is whole.
    const Bytes five = patterned(700, 5), six = patterned(10, 6);
    fromBob(piece(five, 5, 0));
    fromBob(piece(six, 6, 0));
    for (int i = 0; i < 5; ++i) {
        // 3 s is well below the ninth try, so each repeat arrives in time to keep the older
        // message alive.
        run(3000);
        fromBob(piece(five, 5, 0));
    }
    EXPECT_TRUE(texts().empty());
    for (int i = 0; i < 3; ++i) {
        run(3000);
        fromBob(piece(five, 5, 0));
    }
    EXPECT_EQ(texts(), std::vector<Bytes>{six});
    fromBob(piece(five, 5, 1));
    tick(2);
    // The older text is still accepted after a newer one was delivered: late order is preferred to
    // a lost message.
    EXPECT_EQ(texts(), (std::vector<Bytes>{six, five}));
}

TEST_F(ReliableChannelTest, AnotherMessageUnderADeliveredIdIsDelivered)
{
    // A sender whose ids started again (his record was not saved) sends id 4 anew.
    const Bytes first = patterned(100, 6), second = patterned(100, 7);
    fromBob(piece(first, 4, 0));
    tick(2);
    run(2000);
    fromBob(piece(first, 4, 0)); // a true repeat: acknowledged, not delivered again
    tick(2);
    fromBob(piece(second, 4, 0));
    tick(2);
    EXPECT_EQ(texts(), (std::vector<Bytes>{first, second}));
    EXPECT_EQ(ackedIds(), (std::vector<std::uint16_t>{4, 4, 4}));
}

TEST_F(ReliableChannelTest, NewerTextIsDeliveredOnceTheOlderIsGivenUp)
{
    const Bytes five = patterned(700, 5), six = patterned(10, 6);
    fromBob(piece(five, 5, 0));
    fromBob(piece(six, 6, 0));
    // By now 8 requests have gone out and the ninth try is still to come, so message 5 still holds
    // back message 6.
    run(8500);
    EXPECT_TRUE(texts().empty());
    run(2000);
    EXPECT_EQ(texts(), std::vector<Bytes>{six});
}

TEST_F(ReliableChannelTest, OrderHoldsAcrossTheWrapOfMessageIds)
{
    const Bytes last = patterned(700, 1), first = patterned(10, 2);
    // Ids have 16 bits, so 0 follows 65535. A plain comparison would take 0 for the older one and
    // deliver it first.
    fromBob(piece(last, 65535, 0));
    fromBob(piece(first, 0, 0));
    run(2000);
    EXPECT_TRUE(texts().empty());
    fromBob(piece(last, 65535, 1));
    tick(2);
    EXPECT_EQ(texts(), (std::vector<Bytes>{last, first}));
}

TEST_F(ReliableChannelTest, MessageAfterAnIdNeverSeenWaitsItsWaitsAndIsThenDelivered)
{
    const Bytes five = patterned(10, 5), six = patterned(10, 6), seven = patterned(10, 7);
    fromBob(piece(five, 5, 0));
    tick(2);
    fromBob(piece(seven, 7, 0)); // 6 is missing
    // Id 5 was delivered, so 6 is expected next. With about one wait per second, 17 s stay just
    // below the 18th wait and the 3 s after it go past.
    run(17000);
    EXPECT_EQ(texts(), std::vector<Bytes>{five});
    run(3000);
    EXPECT_EQ(texts(), (std::vector<Bytes>{five, seven}));
    fromBob(piece(six, 6, 0)); // late, but not lost
    tick(2);
    EXPECT_EQ(texts(), (std::vector<Bytes>{five, seven, six}));
}

TEST_F(ReliableChannelTest, SyncIsTakenOnlyFromTheCallPartnerWhileTalking)
{
    const Bytes action = patterned(30, 8);
    auto syncPiece = [&](std::uint16_t id) { return piece(action, id, 0, MsgCode::SyncPiece); };
    fromBob(syncPiece(0));
    {
        EngineLockGuard guard(alice.engine->lock());
        alice.engine->callPartner()->UserNumber = kBob;
        // The partner is already known here, but the call is not yet talking, and both conditions
        // are needed.
        alice.me().CallState = CallState::CallAccepted;
    }
    fromBob(syncPiece(1));
    run(2000);
    EXPECT_TRUE(alice.delivered(UiMsg::WM_BOARD_ACTION_ARRIVED).empty());
    EXPECT_TRUE(alice.sent.empty());

    {
        EngineLockGuard guard(alice.engine->lock());
        alice.me().CallState = CallState::CallTalking;
    }
    // Accepted at once as the first id seen, since the two refused pieces were not recorded.
    fromBob(syncPiece(2));
    tick(2);
    const auto arrived = alice.ui.of(UiMsg::WM_BOARD_ACTION_ARRIVED);
    ASSERT_EQ(arrived.size(), 1u);
    // Unlike a text, an action arrives without a sender id in front, so the length is that of the
    // action alone.
    EXPECT_EQ(arrived[0].wParam, action.size());
    EXPECT_EQ(arrived[0].payload, action);
    EXPECT_EQ(ackedIds(MsgCode::SyncAck), std::vector<std::uint16_t>{2});
}

TEST_F(ReliableChannelTest, SyncActionsAreSentAndDeliveredInIdOrder)
{
    {
        EngineLockGuard guard(alice.engine->lock());
        alice.engine->callPartner()->UserNumber = kBob;
        alice.me().CallState = CallState::CallTalking;
    }
    const UserIdBytes bob = MakeUserId("bob");
    for (std::uint8_t i = 0; i < 3; ++i)
        ASSERT_EQ(alice.messages->QueueSyncMessage(alice.userId, bob, patterned(600, i)), 1);
    run(1000);
    std::vector<int> ids;
    for (const PieceView& p : piecesSent(MsgCode::SyncPiece))
        ids.push_back(p.messageId);
    // Each action has two pieces, and both leave before the next action starts.
    EXPECT_EQ(ids, (std::vector<int>{0, 0, 1, 1, 2, 2}));

    const Bytes a = patterned(700, 1), b = patterned(10, 2);
    fromBob(piece(a, 30, 0, MsgCode::SyncPiece));
    fromBob(piece(b, 31, 0, MsgCode::SyncPiece));
    tick(2);
    // Action 31 is whole but must wait for 30, because board actions build on one another in
    // order.
    EXPECT_TRUE(alice.delivered(UiMsg::WM_BOARD_ACTION_ARRIVED).empty());
    fromBob(piece(a, 30, 1, MsgCode::SyncPiece));
    tick(2);
    EXPECT_EQ(alice.delivered(UiMsg::WM_BOARD_ACTION_ARRIVED), (std::vector<Bytes>{a, b}));
}

} // namespace

} // namespace norvelo::test
