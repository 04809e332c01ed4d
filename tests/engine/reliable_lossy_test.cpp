// SPDX-License-Identifier: GPL-3.0-or-later
// Two engines in virtual time over a path that loses, duplicates and reorders datagrams.
#include <functional>

#include "reliable_fixture.h"

namespace norvelo::test {

namespace {

// Checks that text messages and sync actions arrive complete, in order and once although the path
// loses, repeats and reorders datagrams. Each tick runs both engines' CP step, delivers what is
// due and moves the clock 50 ms; runUntil repeats this until a condition holds. A test first gets
// one message through from each sender it uses, then queues a batch and compares the whole list of
// payloads, so a gap, a repeat or a swap fails it.
class ReliableLossyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        alice.befriend(bob);
        bob.befriend(alice);
        // One datagram in ten is lost and one in twenty of the rest doubled. A delay of up to 6
        // ticks is up to 300 ms at 50 ms a tick.
        net.faults = {0.10, 0.05, 6};
    }

    void tick()
    {
        // Both engines run before deliver(), so what they send without delay arrives in the same
        // tick, before the clock moves.
        alice.engine->CpThreadTick();
        bob.engine->CpThreadTick();
        net.deliver();
        clock.advance(50);
    }
    // Runs until the condition holds; false when it has not after that much virtual time.
    bool runUntil(const std::function<bool()>& done, std::uint32_t limitMs)
    {
        for (std::uint32_t t = 0; t < limitMs; t += 50) {
            if (done())
                return true;
            tick();
        }
        // The last tick ran after the loop's last check, so the condition is looked at once more.
        return done();
    }
    void run(std::uint32_t ms)
    {
        runUntil([] { return false; }, ms);
    }
    // Puts both sides into a call with each other by writing the state directly, with no call
    // set-up exchanged. Each engine is locked in turn, never both at once.
    void talk()
    {
        for (SimParty* p : {&alice, &bob}) {
            EngineLockGuard guard(p->engine->lock());
            p->engine->callPartner()->UserNumber = p == &alice ? bob.number : alice.number;
            p->me().CallState = CallState::CallTalking;
        }
    }

    // The clock and the network come before the parties, whose constructors use both. The fixed
    // seed makes the faults repeat from run to run.
    FakeClock clock;
    SimNet net{7};
    SimParty alice{net, clock, "alice", 11, simAddress("10.0.0.1")};
    SimParty bob{net, clock, "bob", 22, simAddress("10.0.0.2")};
};

// The first 32 bytes are cut so that the rest can be compared with the queued text. Each payload
// must be at least that long.
std::vector<Bytes> withoutSenderId(const std::vector<Bytes>& payloads)
{
    std::vector<Bytes> out;
    for (const Bytes& p : payloads)
        out.emplace_back(p.begin() + 32, p.end());
    return out;
}

// The receiver learns a sender's sequence from the first message it hands on, so each side
// sends one first and the batch only after it.
TEST_F(ReliableLossyTest, TextArrivesWholeInOrderAndOnceBothWays)
{
    const auto arrived = [](SimParty& p) {
        return withoutSenderId(p.delivered(UiMsg::WM_TEXT_MESSAGE_ARRIVED));
    };
    std::vector<Bytes> toBob{patterned(1, 1)}, toAlice{patterned(1, 2)};
    ASSERT_EQ(alice.messages->QueueTextMessage(u"alice", u"bob", toBob[0]), 1);
    ASSERT_EQ(bob.messages->QueueTextMessage(u"bob", u"alice", toAlice[0]), 1);
    ASSERT_TRUE(
        runUntil([&] { return arrived(bob).size() == 1 && arrived(alice).size() == 1; }, 60000));

    std::uint8_t seed = 10;
    // 512 bytes fill one piece, 513 need two and 65535 need 128. The rising seed keeps messages of
    // equal length apart: the three of one byte carry 10, 14 and 17.
    for (const std::size_t length : {1, 512, 513, 65535, 1, 513, 512, 1})
        toBob.push_back(patterned(length, seed++));
    for (const std::size_t length : {65535, 1, 512, 513})
        toAlice.push_back(patterned(length, seed++));
    for (std::size_t i = 1; i < toBob.size(); ++i)
        ASSERT_EQ(alice.messages->QueueTextMessage(u"alice", u"bob", toBob[i]), 1);
    for (std::size_t i = 1; i < toAlice.size(); ++i)
        ASSERT_EQ(bob.messages->QueueTextMessage(u"bob", u"alice", toAlice[i]), 1);

    EXPECT_TRUE(runUntil(
        [&] {
            // At least, not exactly: a message handed on twice would overshoot an exact count and
            // keep the loop running to its limit. The comparisons below catch the extra one.
            return arrived(bob).size() >= toBob.size() && arrived(alice).size() >= toAlice.size();
        },
        600000));
    run(40000); // late duplicates and repeats have had their chance
    EXPECT_EQ(arrived(bob), toBob);
    EXPECT_EQ(arrived(alice), toAlice);
    // Arrival alone does not show that the sender has finished, so both must also report nothing
    // left to do.
    EXPECT_FALSE(alice.messages->textSenderHasWork());
    EXPECT_FALSE(bob.messages->textSenderHasWork());
}

TEST_F(ReliableLossyTest, SyncActionsArriveWholeInOrderAndOnce)
{
    talk();
    const auto arrived = [](SimParty& p) { return p.delivered(UiMsg::WM_BOARD_ACTION_ARRIVED); };
    std::vector<Bytes> actions{patterned(40, 1)};
    ASSERT_EQ(alice.messages->QueueSyncMessage(alice.userId, bob.userId, actions[0]), 1);
    ASSERT_TRUE(runUntil([&] { return arrived(bob).size() == 1; }, 60000));

    std::uint8_t seed = 20;
    // The short runs would hide a swap if their contents were equal; the last four single bytes
    // are 28, 29, 30 and 31.
    for (const std::size_t length : {1, 512, 513, 65535, 12, 12, 12, 300, 1, 1, 1, 1})
        actions.push_back(patterned(length, seed++));
    for (std::size_t i = 1; i < actions.size(); ++i)
        ASSERT_EQ(alice.messages->QueueSyncMessage(alice.userId, bob.userId, actions[i]), 1);

    EXPECT_TRUE(runUntil([&] { return arrived(bob).size() >= actions.size(); }, 600000));
    run(40000);
    EXPECT_EQ(arrived(bob), actions);
}

} // namespace

} // namespace norvelo::test
