// SPDX-License-Identifier: GPL-3.0-or-later
// Two clients link over the LAN, directly or through the relay, in virtual time.
#include "peer_link_fixture.h"

namespace norvelo::test {

namespace {

// Neither party uses this address, so whatever is sent to it stays unanswered.
const sockaddr_in kNowhere = MakeAddress(inet_addr("127.0.0.99"), 9);

class PeerLinkTest : public ::testing::Test {
protected:
    // One test also calls this by hand after emptying the simulator, so it must leave x and y
    // pointing at new parties. The friend entries go in both ways, because each side looks the
    // other up in its own records.
    void SetUp() override
    {
        x = &sim.add("127.0.0.11", "xavier", 1001);
        y = &sim.add("127.0.0.12", "yvonne", 2002);
        x->addFriend(*y);
        y->addFriend(*x);
    }
    // Neither finds the other on his LAN address.
    void apart()
    {
        // Each test that uses this calls it before the logins, so the LAN attempt fails from the
        // start and the link has to find another path.
        sim.seenOf(*x).lan = kNowhere;
        sim.seenOf(*y).lan = kNowhere;
    }
    PeerLinkStateA linkA(Party& at, Party& of)
    {
        return LinkSim::locked(at, [&] { return at.friendRecord(of.userId)->LinkStateA; });
    }
    PeerLinkStateB linkB(Party& at, Party& of)
    {
        return LinkSim::locked(at, [&] { return at.friendRecord(of.userId)->LinkStateB; });
    }
    // Returns a copy, so several expectations can read one moment of the record after the lock is
    // released. The friend must already be in the list, because the look-up result is
    // dereferenced.
    FriendRecord view(Party& at, Party& of)
    {
        return LinkSim::locked(at, [&] { return *at.friendRecord(of.userId); });
    }
    // Each side runs its own machine and may arrive later than the other, so both views have to
    // agree.
    bool bothUp(PeerLinkStateA stateA)
    {
        return linkA(*x, *y) == stateA && linkA(*y, *x) == stateA;
    }

    LinkSim sim;
    Party* x = nullptr;
    Party* y = nullptr;
};

} // namespace

TEST_F(PeerLinkTest, ClientsOnOneLanLinkThereWithoutPunching)
{
    // Port-restricted on both sides: only the LAN makes a path without the relay.
    x->logInClassified(NatType::NatPortRestricted);
    y->logInClassified(NatType::NatPortRestricted);
    ASSERT_TRUE(sim.runUntil([&] { return bothUp(PeerLinkStateA::LinkADirect); }, 30000));

    // Taken as soon as the wait ends: the Presence of 0 expected below holds only until the first
    // keep-alive arrives.
    const FriendRecord f = view(*x, *y);
    EXPECT_EQ(f.OnLan, 1u);
    EXPECT_TRUE(SameAddress(f.PeerAddr, y->address));
    EXPECT_EQ(f.Presence, 0u); // no keep-alive yet
    EXPECT_EQ(sim.relaySetups, 0);
    ASSERT_TRUE(sim.runUntil([&] { return view(*x, *y).Presence == 1; }, 12000));
    // Both of his machines came up, and each had his document list shown anew.
    EXPECT_EQ(x->refreshed, (std::vector<std::string>{"yvonne", "yvonne"}));
}

TEST_F(PeerLinkTest, FullConeClientsLinkDirectlyAndKeepAlivesCarryPresence)
{
    apart();
    x->logInClassified(NatType::NatFullCone);
    y->logInClassified(NatType::NatFullCone);
    ASSERT_TRUE(sim.runUntil([&] { return bothUp(PeerLinkStateA::LinkADirect); }, 40000));

    const FriendRecord f = view(*x, *y);
    EXPECT_EQ(f.OnLan, 0u);
    EXPECT_EQ(f.DirectAllowed, 1u);
    EXPECT_TRUE(SameAddress(f.PeerAddr, y->address));
    EXPECT_EQ(sim.relaySetups, 0);

    // The wait for 2 cannot be met by the default choice of 1. Going back to 1 afterwards shows
    // that keep-alives carry the current choice, not the one from when the link came up.
    LinkSim::locked(*y, [&] { y->me().PresenceChoice = 2; });
    EXPECT_TRUE(sim.runUntil([&] { return view(*x, *y).Presence == 2; }, 12000));
    LinkSim::locked(*y, [&] { y->me().PresenceChoice = 1; });
    EXPECT_TRUE(sim.runUntil([&] { return view(*x, *y).Presence == 1; }, 12000));
}

TEST_F(PeerLinkTest, PortRestrictedClientsLinkThroughTheRelay)
{
    apart();
    x->logInClassified(NatType::NatPortRestricted);
    y->logInClassified(NatType::NatPortRestricted);
    ASSERT_TRUE(sim.runUntil([&] { return bothUp(PeerLinkStateA::LinkARelayed); }, 60000));
    // Machine B has a relayed state of its own and may reach it after machine A, so it gets a
    // separate wait before the record is read.
    ASSERT_TRUE(sim.runUntil(
        [&] {
            return linkB(*x, *y) == PeerLinkStateB::LinkBRelayed &&
                   linkB(*y, *x) == PeerLinkStateB::LinkBRelayed;
        },
        20000));

    const FriendRecord f = view(*x, *y);
    EXPECT_EQ(f.DirectAllowed, 0u);
    // Both relay targets name him as the second address sees him.
    const RelayWords his{y->address.sin_addr.s_addr, portWordOf(y->address)};
    EXPECT_EQ(f.RelayTargetA, his);
    EXPECT_EQ(f.RelayTargetB, his);
    EXPECT_GE(sim.relaySetups, 2);

    LinkSim::locked(*y, [&] { y->me().PresenceChoice = 2; });
    EXPECT_TRUE(sim.runUntil([&] { return view(*x, *y).Presence == 2; }, 12000));
}

TEST_F(PeerLinkTest, ALinkIsLostAfterTheMissedKeepAlives)
{
    struct Case {
        const char* name;
        NatType type;
        PeerLinkStateA up;
    };
    for (const Case c :
         {Case{"direct", NatType::NatFullCone, PeerLinkStateA::LinkADirect},
          Case{"relayed", NatType::NatPortRestricted, PeerLinkStateA::LinkARelayed}}) {
        SCOPED_TRACE(c.name);
        // The second case needs a simulator without leftovers. Emptying parties leaves x and y
        // dangling until SetUp sets them again. sim.elapsed is not reset, which is why the loss is
        // measured from lostAt.
        sim.commands.clear();
        sim.parties.clear();
        sim.seen.clear();
        sim.pendingRelay.clear();
        SetUp();
        apart();
        x->logInClassified(c.type);
        y->logInClassified(c.type);
        ASSERT_TRUE(sim.runUntil([&] { return bothUp(c.up); }, 60000));
        ASSERT_TRUE(sim.runUntil([&] { return view(*x, *y).Presence == 1; }, 12000));

        y->frozen = true; // gone without a word
        const std::uint32_t lostAt = sim.elapsed;
        // Waits for the linked state to end, not for a named next state, since the machine may
        // already have moved further on.
        ASSERT_TRUE(sim.runUntil([&] { return linkA(*x, *y) != c.up; }, 60000));
        // Several keep-alive periods pass first: one lost datagram is no loss.
        EXPECT_GT(sim.elapsed - lostAt, 15000u);
        EXPECT_EQ(view(*x, *y).Presence, 0u);
        EXPECT_FALSE(x->retryActive(RetryKind::RetryKeepAliveA, y->userId));
        EXPECT_EQ(x->refreshed.back(), "yvonne");
    }
}

TEST_F(PeerLinkTest, WhileShownOfflineAKeepAliveRestartsHisLinkAndShowsHimOffline)
{
    x->logInClassified(NatType::NatFullCone);
    y->logInClassified(NatType::NatFullCone);
    ASSERT_TRUE(sim.runUntil([&] { return bothUp(PeerLinkStateA::LinkADirect); }, 30000));
    ASSERT_TRUE(sim.runUntil([&] { return view(*x, *y).Presence == 1; }, 12000));

    // Only x's own choice changes. y goes on sending keep-alives, and the next one to arrive takes
    // x's side of the link down.
    LinkSim::locked(*x, [&] { x->me().PresenceChoice = 0; });
    ASSERT_TRUE(sim.runUntil([&] { return linkA(*x, *y) != PeerLinkStateA::LinkADirect; }, 12000));
    EXPECT_EQ(view(*x, *y).Presence, 0u);
}

} // namespace norvelo::test
