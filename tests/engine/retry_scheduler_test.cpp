// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/nat_rules.h"
#include "engine/nat_test.h"

#include <map>
#include <vector>

#include "engine_fixture.h"

namespace norvelo::test {

namespace {

// Runs the F thread's scheduler step every 30 ms of virtual time for `ms`, recording the time
// of every action of `kind`.
class RetrySchedulerTest : public EngineFixture {
protected:
    // Registers an action that only notes when it ran, in one list for all kinds and in one per
    // kind. A kind accepts a single registration, so call this once per kind in a test. The start
    // time is read when the action runs, not when it is registered.
    void count(RetryKind kind)
    {
        EXPECT_TRUE(engine->registerRetryAction(kind, [this, kind](RetryEntry&, EngineLockGuard&) {
            actions.push_back(clock.tickMs() - start);
            byKind[kind].push_back(clock.tickMs() - start);
        }));
    }
    void runFor(std::uint32_t ms)
    {
        // The clock moves before each visit, so actions land on multiples of 30 ms. A duration
        // that is no multiple is rounded up: runFor(1000) makes 34 steps, or 1020 ms.
        for (std::uint32_t t = 0; t < ms; t += 30) {
            clock.advance(30);
            engine->ProcessRetries();
            reactor.runOnce(); // the interface thread's share of the work
        }
    }
    std::uint16_t entries() { return engine->retryTable()->count(); }

    std::uint32_t start = clock.tickMs();
    std::vector<std::uint32_t> actions;
    std::map<RetryKind, std::vector<std::uint32_t>> byKind;
};

} // namespace

TEST_F(RetrySchedulerTest, OneShotTimeOutActsOnceAndIsGoneAtItsNextVisit)
{
    count(RetryKind::RetryNatTestTimeout);
    // The arguments are the interval, the maximum number of sends, and true to add or false to
    // remove. The visit at 14970 ms is too early; the next, at 15000, is on time.
    engine->ScheduleRetry(RetryKind::RetryNatTestTimeout, 15000, 1, true);
    runFor(14970);
    EXPECT_TRUE(actions.empty());
    runFor(30);
    EXPECT_EQ(actions, (std::vector<std::uint32_t>{15000}));
    // An entry that has used up its sends stays in the table until the next visit, which removes
    // it instead of acting.
    EXPECT_EQ(entries(), 1);
    runFor(30);
    EXPECT_EQ(entries(), 0);
}

TEST_F(RetrySchedulerTest, SchedulingAgainRefreshesTheMatchingEntry)
{
    count(RetryKind::RetryNatTestTimeout);
    engine->ScheduleRetry(RetryKind::RetryNatTestTimeout, 15000, 1, true);
    runFor(10000);
    // This falls at 10020 ms, after rounding, so the entry is now due at 25020. The checks look at
    // 24990 and 25050; without the refresh it would have acted at 15000.
    engine->ScheduleRetry(RetryKind::RetryNatTestTimeout, 15000, 1, true);
    EXPECT_EQ(entries(), 1);
    runFor(14970);
    EXPECT_TRUE(actions.empty()) << "the refresh restarts the interval";
    runFor(60);
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(RetrySchedulerTest, AKindTakesOneActionAndASecondRegistrationIsRefused)
{
    count(RetryKind::RetryCallHangUp);
    int second = 0;
    EXPECT_FALSE(engine->registerRetryAction(RetryKind::RetryCallHangUp,
                                             [&](RetryEntry&, EngineLockGuard&) { ++second; }));
    engine->ScheduleRetry(RetryKind::RetryCallHangUp, 200, 3, true);
    runFor(1000);
    EXPECT_EQ(actions.size(), 3u) << "the first action stays";
    EXPECT_EQ(second, 0);

    // A kind nobody registered counts its sends and does nothing else.
    engine->ScheduleRetry(RetryKind::RetryVideoStop, 50, 2, true);
    runFor(1000);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(actions.size(), 3u);
}

TEST_F(RetrySchedulerTest, KeysMatchByIdAndAnEmptyKeyMatchesAny)
{
    const auto kind = RetryKind::RetryProbeA;
    engine->ScheduleRetry(kind, 300, 20, MakeUserId("ann"), true);
    engine->ScheduleRetry(kind, 300, 20, MakeUserId("bob"), true);
    // Matches the first entry by kind and key and refreshes it, so the table holds two entries,
    // not three.
    engine->ScheduleRetry(kind, 300, 20, MakeUserId("ann"), true);
    EXPECT_EQ(entries(), 2);
    // Both entries match, yet one call removes only one: ann goes, and bob is then found at index
    // 0.
    engine->ScheduleRetry(kind, 0, 0, UserIdBytes{}, false);
    ASSERT_EQ(entries(), 1);
    EXPECT_EQ(UserIdText(engine->retryTable()->at(0).key), "bob");
    engine->ScheduleRetry(kind, 0, 0, MakeUserId("nobody"), false);
    EXPECT_EQ(entries(), 1) << "removing an absent entry does nothing";
}

TEST_F(RetrySchedulerTest, MaximumSendsBoundTheActionsUnlessUnlimited)
{
    count(RetryKind::RetryCallAccept);
    count(RetryKind::RetryCallKeepAlive);
    engine->ScheduleRetry(RetryKind::RetryCallAccept, 300, 10, true);
    engine->ScheduleRetry(RetryKind::RetryCallKeepAlive, 3000, kRetryUnlimited, true);
    runFor(600000);
    EXPECT_EQ(byKind[RetryKind::RetryCallAccept].size(), 10u);
    // Ten sends 300 ms apart would end at 3000 ms; the bound leaves one interval to spare.
    EXPECT_LE(byKind[RetryKind::RetryCallAccept].back(), 3300u);
    EXPECT_EQ(entries(), 1) << "the accept entry ran out, the keep-alive lives on";
    EXPECT_EQ(engine->retryTable()->at(0).sends, 0u) << "an unlimited entry is never counted";
    // At most 200 intervals of 3000 ms fit into the run, so 195 leaves room for a little drift.
    EXPECT_GE(byKind[RetryKind::RetryCallKeepAlive].size(), 195u);
}

TEST_F(RetrySchedulerTest, BackOffFollowsTheResendIntervals)
{
    count(RetryKind::RetryFileAccept);
    // The limit on sends is set far above what the run can reach, so the entry does not run out
    // while the gaps are measured.
    engine->ScheduleRetry(RetryKind::RetryFileAccept, 100, 65520, true);
    runFor(80000);
    std::vector<std::uint32_t> gaps;
    // Only the first 17 gaps are compared, and they add up to about 49 seconds, well inside the
    // run. A gap is rounded up to a visit: an interval of 100 ms is not over at 90, so it shows as
    // 120.
    for (std::size_t i = 1; i < actions.size() && gaps.size() < 17; ++i)
        gaps.push_back(actions[i] - actions[i - 1]);
    // The first send waits the scheduled 100 ms; from then on the gap after send n is the
    // back-off interval for n, stretched to the 30 ms tick.
    const std::vector<std::uint32_t> expected{120,  120,  120,  510,  510,  510,  1020,  1020, 1020,
                                              3000, 3000, 3000, 5010, 5010, 5010, 10020, 10020};
    EXPECT_EQ(gaps, expected);
}

TEST_F(RetrySchedulerTest, AddressEchoBacksOffUntilTheNatTestEnds)
{
    NatTest nat(*engine);
    nat.install();
    std::vector<std::uint32_t> sent;
    // Times are taken where the AddressEcho message is built, so this test sees the sends
    // themselves and does not use count().
    engine->registerBuilder(MsgCode::AddressEcho, [&] { sent.push_back(clock.tickMs() - start); });
    engine->ScheduleRetry(RetryKind::RetryAddressEcho, 10, 65520, true);
    runFor(260000);
    std::vector<std::uint32_t> gaps;
    // Turns gaps into whole seconds, so 5010 and 10020 become 5 and 10. Adding 15, half a step,
    // keeps a gap that is slightly short from dropping to the second below.
    for (std::size_t i = 1; i < sent.size(); ++i)
        gaps.push_back(((sent[i] - sent[i - 1]) + 15) / 1000);
    const std::vector<std::uint32_t> head{3, 3, 5, 5, 5, 10, 10, 10, 30, 30, 30, 30};
    ASSERT_GE(gaps.size(), head.size());
    EXPECT_EQ(std::vector<std::uint32_t>(gaps.begin(), gaps.begin() + 12), head);

    {
        EngineLockGuard guard(engine->lock());
        me().NatTestState = NatTestState::Finished;
    }
    // Longer than the 30-second gap reached by now, so at least one more send falls due after the
    // state changed. That is when the entry takes up the 900000 ms interval, which is 15 minutes.
    runFor(31000);
    EXPECT_EQ(engine->retryTable()->at(0).interval, 900000u);
}

TEST_F(RetrySchedulerTest, AFullTableRefusesTheAdd)
{
    // Each entry needs its own key, since a repeated one would refresh an entry instead of filling
    // a place.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(engine->ScheduleRetry(RetryKind::RetryProbeA, 300, 20,
                                          MakeUserId(("u" + std::to_string(i)).c_str()), true));
    EXPECT_FALSE(engine->ScheduleRetry(RetryKind::RetryProbeA, 300, 20, MakeUserId("last"), true));
    EXPECT_EQ(entries(), 500);
}

TEST_F(RetrySchedulerTest, TickWrapStillMeasuresTheInterval)
{
    clock.set(0xFFFFFF00u);
    // The clock was set after start was first taken, so start is read again to keep the recorded
    // times relative to this point.
    start = clock.tickMs();
    count(RetryKind::RetryCallHangUp);
    engine->ScheduleRetry(RetryKind::RetryCallHangUp, 200, 3, true);
    runFor(240);
    ASSERT_EQ(actions.size(), 1u);
    // The visit at 180 ms is too early for a 200 ms interval, so the action comes with the one at
    // 210.
    EXPECT_EQ(actions[0], 210u);
}

TEST_F(RetrySchedulerTest, ARescheduledTimeOutSurvivesTheRemovalOfTheSpentOne)
{
    count(RetryKind::RetryLoginTimeout);
    engine->ScheduleRetry(RetryKind::RetryLoginTimeout, 5000, 1, true);
    // The action falls on the last step, at 5010 ms, so the spent entry is still in the table when
    // the next schedule arrives.
    runFor(5010);
    ASSERT_EQ(actions.size(), 1u);
    // The dialog sends again and schedules a fresh time-out before the spent one is visited.
    engine->ScheduleRetry(RetryKind::RetryLoginTimeout, 5000, 1, true);
    // The new schedule must not be taken for the spent entry: if the used-up send still counted,
    // the next visit would remove it and the second action would never come.
    runFor(5010);
    EXPECT_EQ(actions.size(), 2u);
}

TEST_F(RetrySchedulerTest, NatTimeOutSettlesTheTestByItsState)
{
    NatTest nat(*engine);
    nat.install();
    using S = NatTestState;
    using T = NatType;
    // The state in which the time-out finds the test, then the NAT type and the state it must
    // leave behind.
    struct Case {
        S state;
        T natType;
        S nextState;
    };
    const Case cases[] = {
        {S::EchoSent, T::NatBlocked, S::ResultSet},
        {S::ChangeAddressRunning, T::Unknown, S::ChangeAddressTimedOut},
        {S::PortTestRunning, T::NatSecondServerSilent, S::ResultSet},
        {S::ChangePortRunning, T::NatPortRestricted, S::ResultSet},
        {S::ChangeAddressAnswered, T::Unknown, S::ChangeAddressAnswered},
    };
    for (const auto& c : cases) {
        {
            // All cases share one engine, so the state and the type left by the case before are
            // overwritten first.
            EngineLockGuard guard(engine->lock());
            me().NatTestState = c.state;
            me().NatType = 0;
        }
        engine->ScheduleRetry(RetryKind::RetryNatTestTimeout, 15000, 1, true);
        // Two visits past the time-out at 15000 ms, enough to remove the spent entry, so the next
        // case adds a new one.
        runFor(15060);
        EXPECT_EQ(me().NatType, static_cast<std::uint16_t>(c.natType)) << "state " << c.state;
        EXPECT_EQ(me().NatTestState, c.nextState) << "state " << c.state;
    }
}

} // namespace norvelo::test
