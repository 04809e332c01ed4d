// SPDX-License-Identifier: GPL-3.0-or-later
// One client against a scripted friend and a stranger: who may move a friend's addresses, which
// answers count, and what a machine leaves behind when it starts over.
#include "peer_link_fixture.h"

namespace norvelo::test {

namespace {

using K = RetryKind;
constexpr std::uint32_t kOwn = 1001;
constexpr std::uint32_t kHis = 2002;
// Numbers no step and no reply acts on.
constexpr auto kParkedA = static_cast<PeerLinkStateA>(99);
constexpr auto kParkedB = static_cast<PeerLinkStateB>(99);

class PeerLinkTrustAndRestartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = &sim.add("127.0.0.11", "xavier", kOwn);
        x->logInClassified(NatType::NatFullCone);
        FriendRecord& f = x->addFriend("yvonne");
        f.UserNumber = kHis;
        hisAddress = addressOf(him, "127.0.0.12");
        f.PublicIp = hisAddress.sin_addr.s_addr;
        f.PublicPort = portWordOf(hisAddress);
        f.LanIp = f.PublicIp;
        f.LanPort = f.PublicPort;
        UsePublicAddress(f);
        // The machines stand still unless a test moves them.
        f.LinkStateA = kParkedA;
        f.LinkStateB = kParkedB;
        hisId = MakeUserId("yvonne");
    }
    FriendRecord& his() { return *x->friendRecord(hisId); }
    template <typename Fn> void edit(Fn fn)
    {
        LinkSim::locked(*x, [&] { fn(his()); });
    }
    FriendRecord view()
    {
        return LinkSim::locked(*x, [&] { return his(); });
    }
    void deliver(const UdpSocket& from, const Bytes& d)
    {
        from.sendTo(d, x->address);
        x->pump();
    }
    Bytes probe(MsgCode code, std::uint32_t receiver = kOwn)
    {
        return BuildProbe(code, receiver, hisId);
    }
    Bytes keepAlive(MsgCode code, RelayWords relay, std::uint32_t presence)
    {
        return BuildPeerKeepAlive(code, relay, kHis, kOwn, presence);
    }

    LinkSim sim;
    Party* x = nullptr;
    UdpSocket him = openSocket("127.0.0.12");
    UdpSocket stranger = openSocket("127.0.0.66");
    sockaddr_in hisAddress{};
    UserIdBytes hisId{};
};

} // namespace

TEST_F(PeerLinkTrustAndRestartTest, OnlyAProbingMachineTakesAProbesSourceAsHisAddress)
{
    edit([](FriendRecord& f) {
        f.DirectAllowed = 1;
        f.LinkStateA = PeerLinkStateA::LinkADirect;
        f.LinkStateB = PeerLinkStateB::LinkBDirect;
    });
    // Up and direct: a stranger's probe in his name neither moves him nor gets an answer.
    deliver(stranger, probe(MsgCode::ProbeA));
    deliver(stranger, probe(MsgCode::ProbeB));
    EXPECT_TRUE(SameAddress(view().PeerAddr, hisAddress));
    EXPECT_TRUE(drain(stranger).empty());
    // From where he is, his probe is answered.
    deliver(him, probe(MsgCode::ProbeA));
    auto replies = drain(him);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code(), static_cast<std::uint32_t>(MsgCode::ProbeAReply));
    EXPECT_EQ(wire::Reader(replies[0].data).u32(4), kHis);

    // While machine A probes, a probe's source is how he is reached through his NAT.
    edit([](FriendRecord& f) { f.LinkStateA = PeerLinkStateA::Probing; });
    const UdpSocket mapped = openSocket("127.0.0.12");
    deliver(mapped, probe(MsgCode::ProbeB));
    const sockaddr_in newAddress = addressOf(mapped, "127.0.0.12");
    EXPECT_TRUE(SameAddress(view().PeerAddr, newAddress));
    EXPECT_EQ(view().PublicPort, portWordOf(newAddress));
    EXPECT_EQ(view().ProbeFlags[1], 1u);
    EXPECT_EQ(drain(mapped).size(), 1u);
}

TEST_F(PeerLinkTrustAndRestartTest, AKeepAliveKeepsTheLinkButOnlyAPresenceWordIsTaken)
{
    edit([](FriendRecord& f) {
        f.DirectAllowed = 1;
        f.LinkStateA = PeerLinkStateA::LinkADirect;
        f.MissedKeepAlives = 3;
    });
    deliver(him, keepAlive(MsgCode::PeerKeepAliveA, {}, 2));
    EXPECT_EQ(view().Presence, 2u);
    edit([](FriendRecord& f) { f.MissedKeepAlives = 3; });
    deliver(him, keepAlive(MsgCode::PeerKeepAliveA, {}, 5));
    EXPECT_EQ(view().Presence, 2u);
    EXPECT_EQ(view().MissedKeepAlives, 0u);
}

TEST_F(PeerLinkTrustAndRestartTest, ProbeRepliesNeedOurNumberAndHisAddress)
{
    edit([](FriendRecord& f) {
        f.DirectAllowed = 1;
        f.LinkStateA = PeerLinkStateA::Probing;
    });
    deliver(him, probe(MsgCode::ProbeAReply, kOwn + 1));
    deliver(stranger, probe(MsgCode::ProbeAReply));
    EXPECT_EQ(view().ProbeFlags[0], 0u);
    deliver(him, probe(MsgCode::ProbeAReply));
    deliver(him, probe(MsgCode::ProbeBReply));
    EXPECT_EQ(view().ProbeFlags[0], 1u);
    EXPECT_EQ(view().ProbeFlags[3], 1u);
}

TEST_F(PeerLinkTrustAndRestartTest, RelayWordsAreTakenOnlyFromTheSecondServerWhileTheHandshakeWaits)
{
    edit([](FriendRecord& f) {
        f.DirectAllowed = 0;
        f.LinkStateB = PeerLinkStateB::WaitRelayedKeepAlive;
    });
    const RelayWords forged{inet_addr("127.0.0.66"), portWordOf(addressOf(stranger, "127.0.0.66"))};
    const RelayWords real{hisAddress.sin_addr.s_addr, portWordOf(hisAddress)};

    // Sent straight to us instead of through the relay: not his.
    deliver(stranger, keepAlive(MsgCode::PeerKeepAliveA, forged, 1));
    EXPECT_EQ(view().LinkStateB, PeerLinkStateB::WaitRelayedKeepAlive);
    EXPECT_EQ(view().RelayTargetB, RelayWords{});

    deliver(sim.secondary, keepAlive(MsgCode::PeerKeepAliveA, real, 1));
    EXPECT_EQ(view().LinkStateB, PeerLinkStateB::RelayedKeepAliveSeen);
    EXPECT_EQ(view().RelayTargetB, real);

    // Once the link stands, keep-alives carry presence and nothing else.
    edit([](FriendRecord& f) { f.LinkStateB = PeerLinkStateB::LinkBRelayed; });
    deliver(sim.secondary, keepAlive(MsgCode::PeerKeepAliveA, forged, 2));
    EXPECT_EQ(view().RelayTargetB, real);
    EXPECT_EQ(view().Presence, 2u);

    // The same for machine A's handshake.
    edit([](FriendRecord& f) { f.LinkStateA = PeerLinkStateA::WaitRelayedKeepAlive; });
    deliver(stranger, keepAlive(MsgCode::PeerKeepAliveB, forged, 1));
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::WaitRelayedKeepAlive);
    deliver(sim.secondary, keepAlive(MsgCode::PeerKeepAliveB, real, 1));
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::RelayedKeepAliveSeen);
    EXPECT_EQ(view().RelayTargetA, real);
}

TEST_F(PeerLinkTrustAndRestartTest, LanProbesAreAnsweredForUsAndRepliesCountOnlyFromHisLanAddress)
{
    deliver(stranger, BuildLanProbe(MsgCode::LanProbe, 5, kOwn + 1));
    EXPECT_TRUE(drain(stranger).empty());
    deliver(stranger, BuildLanProbe(MsgCode::LanProbe, 5, kOwn));
    auto replies = drain(stranger);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].data, BuildLanProbe(MsgCode::LanProbeReply, 5, kOwn));

    edit([](FriendRecord& f) { f.LinkStateA = PeerLinkStateA::WaitLanProbe; });
    deliver(stranger, BuildLanProbe(MsgCode::LanProbeReply, kOwn, kHis));
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::WaitLanProbe);
    deliver(him, BuildLanProbe(MsgCode::LanProbeReply, kOwn, kHis));
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::FoundOnLan);
}

TEST_F(PeerLinkTrustAndRestartTest, AClientSharingHisLanAddressDoesNotTakeItsOwnAnswerForHis)
{
    // His LAN pair is our own address and port (two hosts with one private address on
    // different networks, or a loopback address from a host-name look-up).
    edit([this](FriendRecord& f) {
        f.LanIp = x->address.sin_addr.s_addr;
        f.LanPort = portWordOf(x->address);
        f.DirectAllowed = 1;
        f.LinkStateA = PeerLinkStateA::ProbeLan;
    });
    sim.run(9000);
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::WaitLanProbe);
    EXPECT_EQ(view().OnLan, 0u);
}

TEST_F(PeerLinkTrustAndRestartTest, StartingOverRemovesEveryResendAndTimeOutOfTheMachine)
{
    edit([](FriendRecord& f) { f.LinkStateA = PeerLinkStateA::ProbeLan; });
    sim.run(300);
    ASSERT_EQ(view().LinkStateA, PeerLinkStateA::WaitLanProbe);
    x->engine->ScheduleRetry(K::RetryKeepAliveA, 5000, kRetryUnlimited, hisId, true);
    x->engine->ScheduleRetry(K::RetryProbeA, 300, 20, hisId, true);
    x->engine->ScheduleRetry(K::RetryLinkATimeout, 20000, 1, hisId, true);
    // Reset while the LAN probe waits, as a keep-alive of an offline user does.
    edit([](FriendRecord& f) { f.LinkStateA = PeerLinkStateA::Reset; });
    x->links->StepPeerLinkA();
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::AskFriendInfo);
    for (const K kind : {K::RetryLinkATimeout, K::RetryProbeA, K::RetryKeepAliveA,
                         K::RetryLanTimeout, K::RetryLanProbe})
        EXPECT_FALSE(x->retryActive(kind, hisId)) << static_cast<int>(kind);
    // The restarted machine waits for the server; the old LAN time-out does not push it on.
    sim.run(300);
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::WaitFriendInfo);
    sim.run(12000);
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::WaitFriendInfo);

    for (const K kind :
         {K::RetryLinkBTimeout, K::RetryProbeB, K::RetryKeepAliveB, K::RetryRelaySetup})
        x->engine->ScheduleRetry(kind, 60000, 5, hisId, true);
    edit([](FriendRecord& f) { f.LinkStateB = PeerLinkStateB::Reset; });
    x->links->StepPeerLinkB();
    for (const K kind :
         {K::RetryLinkBTimeout, K::RetryProbeB, K::RetryKeepAliveB, K::RetryRelaySetup})
        EXPECT_FALSE(x->retryActive(kind, hisId)) << static_cast<int>(kind);
    EXPECT_EQ(view().LinkStateB, PeerLinkStateB::RelayOnlyIdle);
}

// His side never answers a probe (a firewall, or a NAT judged wrongly) though both NAT types
// allow a direct path.
TEST_F(PeerLinkTrustAndRestartTest, TwoFailedDirectAttemptsLeaveTheLinkToTheRelayUntilTheNextLogin)
{
    int directRequests = 0;
    int relayRequests = 0;
    EngineHooks& h = x->engine->hooks;
    auto answer = [this](PeerLinkStateA from, PeerLinkStateA to) {
        sim.commands.push_back([this, from, to] {
            edit([&](FriendRecord& f) {
                if (f.LinkStateA == from) {
                    if (from == PeerLinkStateA::WaitNatType) {
                        f.NatType = static_cast<std::uint8_t>(NatType::NatFullCone);
                        f.DirectAllowed = 1;
                    }
                    f.LinkStateA = to;
                }
            });
        });
    };
    h.RequestFriendInfo = [answer](const UserIdBytes&) {
        answer(PeerLinkStateA::WaitFriendInfo, PeerLinkStateA::AskNatType);
    };
    h.QueryFriendNatType = [answer](std::uint32_t) {
        answer(PeerLinkStateA::WaitNatType, PeerLinkStateA::ProbeLan);
    };
    h.RequestDirectConnect = [&, answer](const UserIdBytes&) {
        ++directRequests;
        answer(PeerLinkStateA::WaitDirectConnect, PeerLinkStateA::StartProbing);
    };
    h.RequestRelayConnect = [&](const UserIdBytes&) { ++relayRequests; };
    edit([](FriendRecord& f) {
        f.LanIp = inet_addr("127.0.0.99");
        f.LinkStateA = PeerLinkStateA::Reset;
        f.LinkStateB = PeerLinkStateB::Reset;
    });

    ASSERT_TRUE(sim.runUntil([&] { return relayRequests == 1; }, 120000));
    EXPECT_EQ(directRequests, 2);
    EXPECT_EQ(view().DirectAllowed, 0u);
    EXPECT_EQ(view().LinkStateA, PeerLinkStateA::WaitRelayReady);
    EXPECT_TRUE(LinkSim::locked(*x, [&] { return x->links->relayOnly(hisId); }));

    // A direct attempt of his is not joined meanwhile.
    edit([](FriendRecord& f) { f.LinkStateB = PeerLinkStateB::StartProbing; });
    sim.run(300);
    EXPECT_EQ(view().LinkStateB, PeerLinkStateB::RelayOnlyIdle);

    // After the link to the server was lost and the login made again, direct is tried anew.
    x->engine->setServerLinkState(ServerLinkState::ServerLost);
    sim.run(300);
    x->engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    edit([](FriendRecord& f) { f.LinkStateA = PeerLinkStateA::Reset; });
    ASSERT_TRUE(sim.runUntil([&] { return directRequests == 3; }, 40000));
    EXPECT_EQ(relayRequests, 1);
}

} // namespace norvelo::test
