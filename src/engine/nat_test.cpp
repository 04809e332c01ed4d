// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/nat_test.h"

#include "engine/engine.h"
#include "protocol/wire.h"

namespace norvelo {

namespace {

using K = RetryKind;
using s = NatTestState;

// Each waiting state turns silence into a result after this long.
constexpr std::uint32_t kStepTimeout = 15000;
// Five sends 300 ms apart are over after about 1.5 s, so most of the 15 s step time-out is spent
// waiting for a late answer.
constexpr std::uint32_t kChangeAddressPeriodMs = 300, kChangeAddressSends = 5;
constexpr std::uint32_t kTestPortPeriodMs = 300, kTestPortSends = 5;
constexpr std::uint32_t kChangePortPeriodMs = 500, kChangePortSends = 3;
// The address echo doubles as the server keep-alive; once the test is over it only keeps the
// address translation's mapping alive.
constexpr std::uint32_t kEchoFirstDelayMs = 10, kEchoSends = 65520;
// Below this send count the interval comes from EchoInterval; from then on the entry keeps its
// last interval until the finished test sets the long one.
constexpr std::uint32_t kEchoBackOffSends = 12;
constexpr std::uint32_t kEchoIntervalAfterTestMs = 900000;

// Stores the result and moves to ResultSet in one go. The caller holds the engine lock. The next
// StepNatTest sees ResultSet, removes the test's resends and enters Finished.
void setType(LocalUserRecord& me, NatType type)
{
    me.NatType = static_cast<std::uint16_t>(type);
    me.NatTestState = s::ResultSet;
}

} // namespace

void NatTest::install()
{
    m_engine.hooks.StepNatTest = [this] { StepNatTest(); };
    auto bind = [this](void (NatTest::*fn)(const Received&, EngineLockGuard&)) {
        return [this, fn](const Received& r, EngineLockGuard& g) { (this->*fn)(r, g); };
    };
    m_engine.registerReceiveCase(MsgCode::AddressEcho, bind(&NatTest::onAddressEcho));
    m_engine.registerReceiveCase(MsgCode::NatTestChangeAddress, bind(&NatTest::onChangeAddress));
    m_engine.registerReceiveCase(MsgCode::NatTestPort, bind(&NatTest::onTestPort));
    m_engine.registerReceiveCase(MsgCode::NatTestChangePort, bind(&NatTest::onChangePort));
    registerRetryActions();
}

void NatTest::StartAfterLogin(Engine& engine)
{
    engine.ScheduleRetry(K::RetryAddressEcho, kEchoFirstDelayMs, kEchoSends, true);
    engine.ScheduleRetry(K::RetryNatTestTimeout, kStepTimeout, 1, true);
}

void NatTest::registerRetryActions()
{
    Engine& e = m_engine;
    e.registerRetryAction(K::RetryAddressEcho, [&e](RetryEntry& entry, EngineLockGuard& guard) {
        if (entry.sends < kEchoBackOffSends)
            entry.interval = EchoInterval(entry.sends);
        // Comes after the back-off so that it wins: once the test is finished the echo slows to 15
        // minutes, even if fewer than twelve have been sent.
        if (const LocalUserRecord* me = e.localUser(); me && me->NatTestState == s::Finished)
            entry.interval = kEchoIntervalAfterTestMs;
        e.askInterfaceThread(MsgCode::AddressEcho);
        if (e.hooks.SendServerKeepAlive) {
            // The hook runs without the engine lock. The interval is written before this point
            // because the entry is shared state that the lock guards.
            guard.unlock();
            e.hooks.SendServerKeepAlive();
        }
    });
    // A resend that comes due after the state has moved on asks for nothing, so an answered step
    // falls silent before its entry is removed.
    e.registerRetryAction(K::RetryNatChangeAddress, [&e](RetryEntry&, EngineLockGuard&) {
        if (const LocalUserRecord* me = e.localUser();
            me && me->NatTestState == s::ChangeAddressRunning)
            e.askInterfaceThread(MsgCode::NatTestChangeAddress);
    });
    e.registerRetryAction(K::RetryNatTestPort, [&e](RetryEntry&, EngineLockGuard&) {
        if (const LocalUserRecord* me = e.localUser(); me && me->NatTestState == s::PortTestRunning)
            e.askInterfaceThread(MsgCode::NatTestPort);
    });
    e.registerRetryAction(K::RetryNatChangePort, [&e](RetryEntry&, EngineLockGuard&) {
        e.askInterfaceThread(MsgCode::NatTestChangePort);
    });
    // Silence turns into a result: what each waiting state concludes when nothing came.
    e.registerRetryAction(K::RetryNatTestTimeout, [&e](RetryEntry&, EngineLockGuard&) {
        LocalUserRecord* me = e.localUser();
        if (!me)
            return;
        // Silence is a final result in three of these states. After the change-address request it
        // only means that the port test comes next. In the remaining states a late time-out
        // changes nothing.
        switch (me->NatTestState) {
        case s::EchoSent:
            setType(*me, NatType::NatBlocked);
            break;
        case s::ChangeAddressRunning:
            me->NatTestState = s::ChangeAddressTimedOut;
            break;
        case s::PortTestRunning:
            setType(*me, NatType::NatSecondServerSilent);
            break;
        case s::ChangePortRunning:
            setType(*me, NatType::NatPortRestricted);
            break;
        default:
            break;
        }
    });
}

// Makes at most one transition per call; the waiting states are left by the receive cases or the
// time-out. The longest way is EchoDiffers, ChangeAddressRunning, ChangeAddressTimedOut,
// PortTestRunning, SamePort, ChangePortRunning, ResultSet, Finished. A port-restricted result sits
// through two silent steps on it, so it takes at least 30 s.
void NatTest::StepNatTest()
{
    Engine& e = m_engine;
    EngineLockGuard guard(e.lock());
    LocalUserRecord* me = e.localUser();
    if (!me || !e.retryTable())
        return;
    switch (me->NatTestState) {
    case s::EchoDiffers:
        e.ScheduleRetry(K::RetryNatChangeAddress, kChangeAddressPeriodMs, kChangeAddressSends,
                        true);
        me->NatTestState = s::ChangeAddressRunning;
        e.ScheduleRetry(K::RetryNatTestTimeout, kStepTimeout, 1, true);
        break;
    case s::EchoMatches:
        setType(*me, NatType::NatOpen);
        break;
    case s::ChangeAddressTimedOut:
        // An interval and count of 0 with false removes the entry.
        e.ScheduleRetry(K::RetryNatChangeAddress, 0, 0, false);
        me->NatTestState = s::PortTestRunning;
        e.ScheduleRetry(K::RetryNatTestPort, kTestPortPeriodMs, kTestPortSends, true);
        e.ScheduleRetry(K::RetryNatTestTimeout, kStepTimeout, 1, true);
        break;
    case s::SamePort:
        me->NatTestState = s::ChangePortRunning;
        e.ScheduleRetry(K::RetryNatTestPort, 0, 0, false);
        e.ScheduleRetry(K::RetryNatChangePort, kChangePortPeriodMs, kChangePortSends, true);
        e.ScheduleRetry(K::RetryNatTestTimeout, kStepTimeout, 1, true);
        break;
    // One answer to the change-address request settles the type, so the port tests are skipped.
    case s::ChangeAddressAnswered:
        setType(*me, NatType::NatFullCone);
        break;
    // Ends the test whichever way it was decided. RetryAddressEcho is left out of the list on
    // purpose, since the echo goes on as the keep-alive. The peer link machines do nothing until
    // they see Finished.
    case s::ResultSet:
        for (const K kind : {K::RetryNatTestTimeout, K::RetryNatChangeAddress, K::RetryNatTestPort,
                             K::RetryNatChangePort})
            e.ScheduleRetry(kind, 0, 0, false);
        me->NatTestState = s::Finished;
        break;
    default:
        break;
    }
}

// Runs for every echo, also long after the test, so the public address follows a mapping that
// changes. Only the echo awaited in EchoSent moves the test on.
void NatTest::onAddressEcho(const Received& r, EngineLockGuard&)
{
    LocalUserRecord* me = m_engine.localUser();
    if (!me)
        return;
    const AddressReply seen = ParseAddressReply(r.data);
    if (seen.ip != me->PublicIp || seen.port != me->PublicPort) {
        me->PublicIp = seen.ip;
        me->PublicPort = seen.port;
    }
    if (me->NatTestState != s::EchoSent)
        return;
    m_engine.ScheduleRetry(K::RetryNatTestTimeout, 0, 0, false);
    // Nothing translates our address when the server sees the address and port we bound.
    me->NatTestState =
        me->LocalIp == seen.ip && me->LocalPort == seen.port ? s::EchoMatches : s::EchoDiffers;
}

void NatTest::onChangeAddress(const Received& r, EngineLockGuard&)
{
    LocalUserRecord* me = m_engine.localUser();
    if (!me)
        return;
    // The token is kept from every reply, late ones included.
    m_engine.NatToken = wire::Reader(r.data).u32(4);
    if (me->NatTestState != s::ChangeAddressRunning)
        return;
    m_engine.ScheduleRetry(K::RetryNatTestTimeout, 0, 0, false);
    // The change-address resends stay scheduled here, but they check for ChangeAddressRunning and
    // so send nothing until ResultSet removes them.
    me->NatTestState = s::ChangeAddressAnswered;
}

// Compares the port in this reply with the one the address echo stored. If the echo gave 40000 and
// this reply says 40001, the mapping depends on the destination and the type is symmetric; 40000
// again leads on to the change-port step.
void NatTest::onTestPort(const Received& r, EngineLockGuard&)
{
    LocalUserRecord* me = m_engine.localUser();
    if (!me || me->NatTestState != s::PortTestRunning)
        return;
    m_engine.ScheduleRetry(K::RetryNatTestTimeout, 0, 0, false);
    // Only the port tells a mapping per destination apart; the address is not compared.
    if (ParseAddressReply(r.data).port != me->PublicPort)
        setType(*me, NatType::NatSymmetric);
    else
        me->NatTestState = s::SamePort;
}

// An answer within the step's 15 s means restricted, silence means port restricted. The time-out
// may stay scheduled, as it ignores ResultSet and is removed by the next step.
void NatTest::onChangePort(const Received&, EngineLockGuard&)
{
    LocalUserRecord* me = m_engine.localUser();
    if (!me || me->NatTestState != s::ChangePortRunning)
        return;
    setType(*me, NatType::NatRestricted);
}

} // namespace norvelo
