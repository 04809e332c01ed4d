// SPDX-License-Identifier: GPL-3.0-or-later
#include "peer_link_fixture.h"

namespace norvelo::test {

namespace {

// How the scripted server answers one client: each test's reply given or withheld.
struct Script {
    const char* name;
    bool echo;          // 0x2001 answered
    bool translated;    // the echo shows another address than the client's own
    bool changeAddress; // 0x2505 answered
    bool portTest;      // 0x2502 answered
    bool newPort;       // 0x2502 shows another port than the echo
    bool changePort;    // 0x2503 answered from the first address's second port
    NatType verdict;
    std::uint32_t earliestMs; // the verdict comes within [earliest, latest]
    std::uint32_t latestMs;
};

// Only ever appears inside replies; nothing is sent to it. It has to differ from the client's
// loopback address so that the client concludes it is behind a translation.
const sockaddr_in kTranslated = MakeAddress(inet_addr("198.51.100.7"), 40000);

// Runs one client against a scripted server. serve() installs the script as the simulation's
// datagram handler, logIn() starts the client's test, and the simulation is then stepped in
// virtual time until the state reads Finished.
class NatVerdictTest : public ::testing::Test {
protected:
    void SetUp() override { party = &sim.add("127.0.0.11", "me", 1001); }

    // Answers as the script says. The change-address reply comes from the second address:
    // the third address of a real server is not one the client takes replies from.
    void serve(const Script& s)
    {
        // The script is captured by value because the handler is called long after serve() has
        // returned, when a temporary passed to it is gone.
        sim.onServerDatagram = [this, s](Datagram& d, bool atSecondary) {
            const auto code = static_cast<MsgCode>(d.code());
            // Counted before the script is consulted, so questions left unanswered are counted
            // too.
            ++asked[code];
            const sockaddr_in shown = s.translated ? kTranslated : d.from;
            auto addressReply = [](MsgCode c, const sockaddr_in& a) {
                wire::Writer w(12);
                w.u32(0, static_cast<std::uint32_t>(c));
                w.raw32(4, a.sin_addr.s_addr);
                w.raw32(8, portWordOf(a));
                return w.take();
            };
            if (!atSecondary && code == MsgCode::AddressEcho && s.echo) {
                sim.primary.sendTo(addressReply(code, shown), d.from);
            } else if (atSecondary && code == MsgCode::NatTestChangeAddress && s.changeAddress) {
                wire::Writer w(8);
                w.u32(0, d.code());
                w.u32(4, 777);
                sim.secondary.sendTo(w.data(), d.from);
            } else if (atSecondary && code == MsgCode::NatTestPort && s.portTest) {
                sockaddr_in seenHere = shown;
                if (s.newPort) {
                    // With the translated address the second server reports port 40001 where the
                    // echo said 40000; that difference is what leads to the symmetric verdict.
                    const auto next = static_cast<std::uint16_t>(ntohs(shown.sin_port) + 1);
                    seenHere.sin_port = htons(next);
                }
                sim.secondary.sendTo(addressReply(code, seenHere), d.from);
            } else if (!atSecondary && code == MsgCode::NatTestChangePort && s.changePort) {
                // Sent from the primary's IP address but from another port, which is the point of
                // this question.
                sim.changePort.sendTo(BuildCodeOnly(code), d.from);
            }
        };
    }
    NatTestState state()
    {
        return LinkSim::locked(*party, [&] { return party->me().NatTestState; });
    }
    std::uint16_t type()
    {
        return LinkSim::locked(*party, [&] { return party->me().NatType; });
    }

    LinkSim sim;
    Party* party = nullptr;
    std::map<MsgCode, int> asked;
};

} // namespace

// Each row gets a new client. The lower time bounds show that silence was waited out: one
// unanswered stage takes at least 14900 ms, and verdicts that need two such stages, as with the
// silent second server, at least 29800 ms.
TEST_F(NatVerdictTest, EachScriptedServerGivesItsVerdictInTime)
{
    const Script scripts[] = {
        {"silent echo", false, false, false, false, false, false, NatType::NatBlocked, 14900,
         16000},
        {"own address echoed", true, false, false, false, false, false, NatType::NatOpen, 0, 1000},
        {"change-address answered", true, true, true, false, false, false, NatType::NatFullCone, 0,
         2000},
        {"second server silent", true, true, false, false, false, false,
         NatType::NatSecondServerSilent, 29800, 32000},
        {"another port at the second server", true, true, false, true, true, false,
         NatType::NatSymmetric, 14900, 17000},
        {"change-port answered", true, true, false, true, false, true, NatType::NatRestricted,
         14900, 17000},
        {"everything after the echo silent but the port test", true, true, false, true, false,
         false, NatType::NatPortRestricted, 29800, 33000},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        // Queued commands hold plain pointers to parties, so they must go before the parties they
        // point to are destroyed.
        sim.commands.clear();
        sim.parties.clear();
        // Restarts the count so that the bounds below measure this row alone; the fake clock
        // itself simply keeps running forward.
        sim.elapsed = 0;
        asked.clear();
        party = &sim.add("127.0.0.11", "me", 1001);
        serve(s);
        party->logIn();
        // The 60 seconds are virtual and lie well above the largest bound, 33000 ms, so a late
        // verdict fails on its bound rather than here.
        ASSERT_TRUE(sim.runUntil([&] { return state() == NatTestState::Finished; }, 60000));
        EXPECT_EQ(type(), static_cast<std::uint16_t>(s.verdict));
        EXPECT_GE(sim.elapsed, s.earliestMs);
        EXPECT_LE(sim.elapsed, s.latestMs);
        // Nothing of the test is left behind in the retry table.
        for (const RetryKind k : {RetryKind::RetryNatChangeAddress, RetryKind::RetryNatTestTimeout,
                                  RetryKind::RetryNatTestPort, RetryKind::RetryNatChangePort})
            EXPECT_FALSE(party->retryActive(k, {})) << static_cast<int>(k);
    }
}

TEST_F(NatVerdictTest, ChangePortIsAskedThreeTimesAndThePortTestStopsOnItsAnswer)
{
    // The verdict and the two times are not read by this test, only the answers given or withheld.
    serve({"port restricted", true, true, false, true, false, false, NatType::NatPortRestricted, 0,
           0});
    party->logIn();
    ASSERT_TRUE(sim.runUntil([&] { return state() == NatTestState::Finished; }, 60000));
    // This question is never answered here, so the count is the full number of sends before the
    // client gives up.
    EXPECT_EQ(asked[MsgCode::NatTestChangeAddress], 5);
    EXPECT_EQ(asked[MsgCode::NatTestPort], 1); // answered at once, never resent
    EXPECT_EQ(asked[MsgCode::NatTestChangePort], 3);
}

// By the time the port test runs, the change-address question has timed out. Its late answer may
// still deliver the token, but must not turn the verdict into full cone.
TEST_F(NatVerdictTest, LateAndStrayRepliesChangeNothingButTheToken)
{
    serve({"quiet", true, true, false, false, false, false, NatType::Unknown, 0, 0});
    party->logIn();
    ASSERT_TRUE(sim.runUntil([&] { return state() == NatTestState::PortTestRunning; }, 20000));

    wire::Writer lateChangeAddress(8);
    lateChangeAddress.u32(0, static_cast<std::uint32_t>(MsgCode::NatTestChangeAddress));
    lateChangeAddress.u32(4, 4242);
    sim.secondary.sendTo(lateChangeAddress.data(), party->address);
    // A change-port answer while the port test runs belongs to no question asked.
    sim.changePort.sendTo(BuildCodeOnly(MsgCode::NatTestChangePort), party->address);
    // Pumping does not advance the clock, so any change seen below comes from the two replies and
    // not from a timer.
    party->pump();

    EXPECT_EQ(state(), NatTestState::PortTestRunning);
    EXPECT_EQ(type(), 0);
    EXPECT_EQ(LinkSim::locked(*party, [&] { return party->engine->NatToken; }), 4242u);
}

TEST_F(NatVerdictTest, APortTestReplyWithTheSamePortButAnotherAddressIsNotSymmetric)
{
    serve({"restricted", true, true, false, false, false, false, NatType::Unknown, 0, 0});
    // The capture copies the present handler before the assignment replaces it, so inner is the
    // scripted one and not this lambda calling itself.
    sim.onServerDatagram = [this, inner = sim.onServerDatagram](Datagram& d, bool atSecondary) {
        if (atSecondary && d.code() == static_cast<std::uint32_t>(MsgCode::NatTestPort)) {
            wire::Writer w(12);
            w.u32(0, d.code());
            w.raw32(4, inet_addr("203.0.113.9"));
            w.raw32(8, portWordOf(kTranslated));
            sim.secondary.sendTo(w.data(), d.from);
            return;
        }
        inner(d, atSecondary);
    };
    party->logIn();
    ASSERT_TRUE(sim.runUntil([&] { return state() == NatTestState::Finished; }, 60000));
    EXPECT_EQ(type(), static_cast<std::uint16_t>(NatType::NatPortRestricted));
}

TEST_F(NatVerdictTest, AnEchoAfterTheTestMovesOnlyThePublicAddress)
{
    serve({"open", true, false, false, false, false, false, NatType::NatOpen, 0, 0});
    party->logIn();
    ASSERT_TRUE(sim.runUntil([&] { return state() == NatTestState::Finished; }, 5000));

    wire::Writer moved(12);
    moved.u32(0, static_cast<std::uint32_t>(MsgCode::AddressEcho));
    // The address stays the client's own and only the port moves to 50505, so a test that started
    // over would have something new to judge.
    moved.raw32(4, party->address.sin_addr.s_addr);
    moved.raw32(8, portWordOf(MakeAddress(0, 50505)));
    sim.primary.sendTo(moved.data(), party->address);
    party->pump();

    LinkSim::locked(*party, [&] {
        EXPECT_EQ(party->me().PublicPort, portWordOf(MakeAddress(0, 50505)));
        EXPECT_EQ(party->me().NatType, static_cast<std::uint16_t>(NatType::NatOpen));
        EXPECT_EQ(party->me().NatTestState, NatTestState::Finished);
    });
}

// The table is the same read by row or by column. A direct link is allowed when neither side is
// type 1 and at least one is 3, 4 or 6: 5 with 3 gives 1, 5 with 7 gives 0.
TEST(DirectAllowedTest, SevenBySevenTable)
{
    // Rows: own type 1..7; columns: the friend's type 1..7.
    constexpr int kTable[7][7] = {
        {0, 0, 0, 0, 0, 0, 0}, // 1 blocked
        {0, 0, 1, 1, 0, 1, 0}, // 2 second server silent
        {0, 1, 1, 1, 1, 1, 1}, // 3 open
        {0, 1, 1, 1, 1, 1, 1}, // 4 full cone
        {0, 0, 1, 1, 0, 1, 0}, // 5 symmetric
        {0, 1, 1, 1, 1, 1, 1}, // 6 restricted
        {0, 0, 1, 1, 0, 1, 0}, // 7 port restricted
    };
    for (std::uint32_t mine = 1; mine <= 7; ++mine)
        for (std::uint32_t his = 1; his <= 7; ++his)
            EXPECT_EQ(DirectAllowedRule(mine, his),
                      static_cast<std::uint32_t>(kTable[mine - 1][his - 1]))
                << "mine " << mine << " his " << his;
}

} // namespace norvelo::test
