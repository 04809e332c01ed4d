// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of link machines A and B.
#include "engine/peer_links.h"

#include "engine/engine.h"
#include "engine/user_id.h"

namespace norvelo {

namespace {

using K = RetryKind;

constexpr std::uint32_t kOnce = 1;

// Machine A's time-outs, each restarting the whole link when it fires, and its resends.
constexpr std::uint32_t kFriendInfoTimeoutMs = 20000;
constexpr std::uint32_t kNatTypeTimeoutMs = 17000;
constexpr std::uint32_t kLanTimeoutMs = 10000;
// Ten probes in about 1 s; the rest of the 10 s time-out waits for the answer.
constexpr std::uint32_t kLanProbePeriodMs = 100, kLanProbeSends = 10;
constexpr std::uint32_t kDirectConnectTimeoutMs = 20000;
constexpr std::uint32_t kRelayConnectTimeoutMs = 20000;
constexpr std::uint32_t kRelayHandshakeTimeoutMs = 15000;
constexpr std::uint32_t kProbingTimeoutMs = 20000;
// Twenty probes 300 ms apart cover about 6 s of the 20 s, which gives the friend's side time to
// start probing too.
constexpr std::uint32_t kProbeAPeriodMs = 300, kProbeASends = 20;
constexpr std::uint32_t kKeepAliveAPeriodMs = 5000;
// Machine B's.
constexpr std::uint32_t kLinkBProbingTimeoutMs = 15000;
constexpr std::uint32_t kProbeBPeriodMs = 300, kProbeBSends = 10;
constexpr std::uint32_t kDirectKeepAliveBPeriodMs = 3000;
constexpr std::uint32_t kRelayedKeepAliveBPeriodMs = 5000;
constexpr std::uint32_t kRelaySetupPeriodMs = 350, kRelaySetupSends = 3;
// Keep-alives a link may miss before it is taken for lost: fewer for machine A's relay.
constexpr std::uint32_t kMaxMissedRelayedKeepAlivesA = 6;
// The tests use "greater than", so the ninth unanswered keep-alive breaks the link: about 27 s at
// machine B's direct period of 3 s, about 45 s at 5 s. Machine A's relayed link breaks at the
// seventh, after about 35 s. These times hold while one machine alone is counting.
constexpr std::uint32_t kMaxMissedKeepAlives = 8;

} // namespace

void PeerLinks::install()
{
    Engine& e = m_engine;
    e.hooks.StepPeerLinkA = [this] { StepPeerLinkA(); };
    e.hooks.StepPeerLinkB = [this] { StepPeerLinkB(); };
    auto bind = [this](void (PeerLinks::*fn)(const Received&, EngineLockGuard&)) {
        return [this, fn](const Received& r, EngineLockGuard& g) { (this->*fn)(r, g); };
    };
    // Both probe codes share one handler, as do both replies; the handler tells them apart by the
    // received code.
    e.registerReceiveCase(MsgCode::ProbeA, bind(&PeerLinks::onProbe));
    e.registerReceiveCase(MsgCode::ProbeB, bind(&PeerLinks::onProbe));
    e.registerReceiveCase(MsgCode::ProbeAReply, bind(&PeerLinks::onProbeReply));
    e.registerReceiveCase(MsgCode::ProbeBReply, bind(&PeerLinks::onProbeReply));
    e.registerReceiveCase(MsgCode::LanProbe, bind(&PeerLinks::onLanProbe));
    e.registerReceiveCase(MsgCode::LanProbeReply, bind(&PeerLinks::onLanProbeReply));
    e.registerReceiveCase(MsgCode::RelaySetup, bind(&PeerLinks::onRelaySetupReply));
    e.registerReceiveCase(MsgCode::PeerKeepAliveA, bind(&PeerLinks::onKeepAliveA));
    e.registerReceiveCase(MsgCode::PeerKeepAliveB, bind(&PeerLinks::onKeepAliveB));
    registerRetryActions();
}

// Every kind is keyed by the friend's id and does nothing once he has left the table.
void PeerLinks::registerRetryActions()
{
    Engine& e = m_engine;
    // The record is looked up at every firing instead of being captured, because the friend may
    // have been removed since the entry was scheduled.
    auto friendOf = [&e](const RetryEntry& entry) { return e.friends().find(entry.key); };

    // An unanswered step starts the whole link over.
    e.registerRetryAction(K::RetryLinkATimeout, [friendOf](RetryEntry& entry, EngineLockGuard&) {
        if (FriendRecord* f = friendOf(entry))
            f->LinkStateA = PeerLinkStateA::Reset;
    });
    // Probing that fails during a call loses the partner: the main window hangs up first.
    e.registerRetryAction(
        K::RetryLinkBTimeout, [&e, friendOf](RetryEntry& entry, EngineLockGuard& guard) {
            if (!friendOf(entry))
                return;
            // Copied because the entry must not be relied on once the lock is released below.
            const UserIdBytes key = entry.key;
            const CallPartnerRecord* partner = e.callPartner();
            if (e.g_bCallInProgress == 1 && partner && SameUserId(key, partner->UserId)) {
                // The window is told without the engine lock held, so its handling of the message
                // cannot block on a lock that this thread keeps.
                guard.unlock();
                e.ui().send(UiMsg::WM_HANG_UP, 0, 0);
                guard.lock();
            }
            // Looked up again: the friend table may have changed while the lock was out.
            if (FriendRecord* f = e.friends().find(key))
                f->LinkStateB = PeerLinkStateB::Reset;
        });
    // Builds the action for either probe code. PeerAddr is read at each send, so when onProbe
    // learns a new address during probing, the next resend already goes there.
    auto probe = [&e, friendOf](MsgCode code) {
        return [&e, friendOf, code](RetryEntry& entry, EngineLockGuard&) {
            const FriendRecord* f = friendOf(entry);
            const LocalUserRecord* me = e.localUser();
            if (!f || !me)
                return;
            e.sendTo(BuildProbe(code, f->UserNumber, me->UserId), f->PeerAddr);
        };
    };
    e.registerRetryAction(K::RetryProbeA, probe(MsgCode::ProbeA));
    e.registerRetryAction(K::RetryProbeB, probe(MsgCode::ProbeB));
    // Each keep-alive counts as missed until one of his answers it.
    auto keepAlive = [&e, friendOf](MsgCode code, FriendTraffic traffic) {
        return [&e, friendOf, code, traffic](RetryEntry& entry, EngineLockGuard&) {
            FriendRecord* f = friendOf(entry);
            const LocalUserRecord* me = e.localUser();
            if (!f || !me)
                return;
            // Machines A and B raise the same counter, and an accepted keep-alive from the friend
            // sets it back to 0. With both sending, it climbs faster than either period suggests.
            ++f->MissedKeepAlives;
            auto datagram =
                BuildPeerKeepAlive(code, {}, me->UserNumber, f->UserNumber, me->Presence);
            e.sendToFriend(*f, traffic, datagram);
        };
    };
    e.registerRetryAction(K::RetryKeepAliveA,
                          keepAlive(MsgCode::PeerKeepAliveA, FriendTraffic::KeepAliveA));
    e.registerRetryAction(K::RetryKeepAliveB,
                          keepAlive(MsgCode::PeerKeepAliveB, FriendTraffic::KeepAliveB));
    e.registerRetryAction(K::RetryLanTimeout, [friendOf](RetryEntry& entry, EngineLockGuard&) {
        FriendRecord* f = friendOf(entry);
        // Only a machine still waiting for its LAN probe's answer moves on; after a timely
        // answer the time-out must not pull the link off the LAN.
        if (!f || f->LinkStateA != PeerLinkStateA::WaitLanProbe)
            return;
        // No answer on the LAN is not a failure of the link: it goes on directly or by relay,
        // without passing through Reset.
        f->LinkStateA =
            f->DirectAllowed == 1 ? PeerLinkStateA::AskDirect : PeerLinkStateA::AskRelay;
        UsePublicAddress(*f);
    });
    e.registerRetryAction(K::RetryLanProbe, [&e, friendOf](RetryEntry& entry, EngineLockGuard&) {
        const FriendRecord* f = friendOf(entry);
        const LocalUserRecord* me = e.localUser();
        if (!f || !me)
            return;
        e.sendTo(BuildLanProbe(MsgCode::LanProbe, me->UserNumber, f->UserNumber), LanAddress(*f));
    });
    e.registerRetryAction(K::RetryRelaySetup, [&e, friendOf](RetryEntry& entry, EngineLockGuard&) {
        const FriendRecord* f = friendOf(entry);
        const LocalUserRecord* me = e.localUser();
        if (!f || !me)
            return;
        e.sendTo(BuildRelaySetup(me->UserNumber, f->UserNumber), e.secondaryServer());
    });
}

// True once enough direct attempts in a row have failed. A friend without an entry has no
// failures; a success or the loss of the login wipes the count.
bool PeerLinks::relayOnly(const UserIdBytes& id) const
{
    const auto it = m_direct.find(UserIdText(id));
    return it != m_direct.end() && it->second.failures >= kDirectFailuresBeforeRelay;
}

// Picks one friend per call, round robin, and returns null when there is nothing to step. With
// three friends the cursor gives 0, 1, 2 and then wraps to 0. The caller holds the engine lock and
// may use the record only while it does. Links wait for the finished NAT test.
FriendRecord* PeerLinks::visit(std::size_t& cursor)
{
    Engine& e = m_engine;
    const LocalUserRecord* me = e.localUser();
    if (!me || !e.retryTable() || me->NatTestState != NatTestState::Finished ||
        e.friends().FriendCount() == 0)
        return nullptr;
    // Also catches a table that has shrunk since the last call.
    if (cursor >= e.friends().FriendCount())
        cursor = 0;
    FriendRecord& f = e.friends().at(cursor++);
    // Relies on the order of the ServerLinkState values: whatever comes before ServerLoggedIn
    // counts as not logged in.
    if (e.serverLinkState() < ServerLinkState::ServerLoggedIn) {
        // Not logged in: nobody can be reached, and the next login tries direct paths again.
        f.Presence = 0;
        m_direct.clear();
        return nullptr;
    }
    return &f;
}

// The step decides under the lock and only notes the request it wants made; runAfter makes it once
// the inner scope has released the lock.
void PeerLinks::StepPeerLinkA()
{
    After after;
    {
        EngineLockGuard guard(m_engine.lock());
        if (FriendRecord* f = visit(LinkCursorA))
            stepA(*f, after);
    }
    runAfter(after);
}

void PeerLinks::StepPeerLinkB()
{
    After after;
    {
        EngineLockGuard guard(m_engine.lock());
        if (FriendRecord* f = visit(LinkCursorB))
            stepB(*f, after);
    }
    runAfter(after);
}

// Called without the engine lock, so it works from the id and number copied into After and not
// from the friend record. A hook that is not set is skipped; the machine is then already in its
// waiting state, and its time-out restarts the link.
void PeerLinks::runAfter(const After& after)
{
    const EngineHooks& h = m_engine.hooks;
    auto call = [](const auto& hook, const auto& arg) {
        if (hook)
            hook(arg);
    };
    switch (after.what) {
    case After::What::Nothing:
        break;
    case After::What::FriendInfo:
        call(h.RequestFriendInfo, after.id);
        break;
    case After::What::NatTypeQuery:
        call(h.QueryFriendNatType, after.number);
        break;
    case After::What::DirectConnect:
        call(h.RequestDirectConnect, after.id);
        break;
    case After::What::RelayConnect:
        call(h.RequestRelayConnect, after.id);
        break;
    case After::What::Refresh:
        call(h.RefreshFriendDocList, after.id);
        break;
    }
}

// Advances one friend's machine A by at most one state per visit. It asks for what it needs, tries
// the LAN, then goes by probing to LinkADirect or by the relay to LinkARelayed. The waiting states
// have no case here: replies, received datagrams and the retry actions move them. Failure and loss
// both lead back to Reset.
void PeerLinks::stepA(FriendRecord& f, After& after)
{
    Engine& e = m_engine;
    const UserIdBytes id = f.UserId;
    auto add = [&](K kind, std::uint32_t interval, std::uint32_t maximum) {
        e.ScheduleRetry(kind, interval, maximum, id, true);
    };
    auto remove = [&](K kind) { e.ScheduleRetry(kind, 0, 0, id, false); };
    auto later = [&](After::What what) { after = After{what, id, f.UserNumber}; };

    using S = PeerLinkStateA;
    switch (f.LinkStateA) {
    case S::Unvisited:
        f.LinkStateA = S::Reset;
        break;
    case S::Reset: {
        f.MissedKeepAlives = 0;
        f.Presence = 0;
        // Machine A owns flags 0 and 1: his reply to our ProbeA sets flag 0, his ProbeB reaching
        // us sets flag 1. Flags 2 and 3 belong to machine B and must be left alone here.
        f.ProbeFlags[0] = 0;
        f.ProbeFlags[1] = 0;
        // Every resend and time-out of the machine goes, so none of an earlier attempt acts on
        // the new one.
        for (const K kind : {K::RetryLinkATimeout, K::RetryProbeA, K::RetryKeepAliveA,
                             K::RetryLanTimeout, K::RetryLanProbe})
            remove(kind);
        const auto it = m_direct.find(UserIdText(id));
        // The probing mark is still set only if StartProbing set it and Probing did not succeed.
        // Clearing it makes one attempt count once, however often Reset is passed afterwards.
        if (it != m_direct.end() && it->second.probing) {
            // Back here from probing without an answer: that direct attempt failed.
            it->second.probing = false;
            ++it->second.failures;
        }
        f.LinkStateA = S::AskFriendInfo;
        break;
    }
    case S::AskFriendInfo:
        add(K::RetryLinkATimeout, kFriendInfoTimeoutMs, kOnce);
        f.LinkStateA = S::WaitFriendInfo;
        later(After::What::FriendInfo);
        break;
    case S::AskNatType:
        add(K::RetryLinkATimeout, kNatTypeTimeoutMs, kOnce);
        f.LinkStateA = S::WaitNatType;
        later(After::What::NatTypeQuery);
        break;
    case S::ProbeLan:
        f.OnLan = 0;
        // The LAN step has its own time-out, which moves forward. The link's time-out would reset
        // the machine in the middle of it.
        remove(K::RetryLinkATimeout);
        add(K::RetryLanTimeout, kLanTimeoutMs, kOnce);
        add(K::RetryLanProbe, kLanProbePeriodMs, kLanProbeSends);
        f.LinkStateA = S::WaitLanProbe;
        break;
    case S::FoundOnLan:
        f.OnLan = 1;
        remove(K::RetryLanTimeout);
        remove(K::RetryLanProbe);
        f.LinkStateA = S::AskDirect;
        break;
    case S::AskDirect:
        // Removed here as well because an answer from a friend with an open NAT leads straight to
        // this state, past FoundOnLan.
        remove(K::RetryLanTimeout);
        remove(K::RetryLanProbe);
        // A friend found on the LAN is exempt: earlier failures on the public path say nothing
        // about the local one.
        if (f.OnLan != 1 && relayOnly(id)) {
            // Probing has failed although both NAT types allowed it (a misjudged NAT or a
            // firewall): trying again would fail again, so the relay carries the link.
            f.DirectAllowed = 0;
            f.LinkStateA = S::AskRelay;
            break;
        }
        add(K::RetryLinkATimeout, kDirectConnectTimeoutMs, kOnce);
        f.LinkStateA = S::WaitDirectConnect;
        later(After::What::DirectConnect);
        break;
    case S::AskRelay:
        add(K::RetryLinkATimeout, kRelayConnectTimeoutMs, kOnce);
        f.LinkStateA = S::WaitRelayReady;
        later(After::What::RelayConnect);
        break;
    case S::RelayReady:
        add(K::RetryLinkATimeout, kRelayHandshakeTimeoutMs, kOnce);
        // Keep-alives start before the link is up, because the friend's machine B waits for one
        // before it sends its own. Those missed meanwhile do not count against the link, since the
        // first accepted one resets the counter.
        add(K::RetryKeepAliveA, kKeepAliveAPeriodMs, kRetryUnlimited);
        f.LinkStateA = S::WaitRelayedKeepAlive;
        break;
    case S::RelayedKeepAliveSeen:
        // The handshake time-out must go, or it would reset a link that now works. The keep-alives
        // continue.
        remove(K::RetryLinkATimeout);
        f.LinkStateA = S::LinkARelayed;
        break;
    case S::LinkARelayed:
        if (f.MissedKeepAlives > kMaxMissedRelayedKeepAlivesA) {
            f.Presence = 0;
            remove(K::RetryKeepAliveA);
            f.LinkStateA = S::Reset;
            later(After::What::Refresh);
        }
        break;
    case S::StartProbing:
        // Both flags are set by hand, so the next visit to Probing succeeds without a probe being
        // sent. No direct attempt is recorded either.
        if (f.OnLan == 1) {
            // Reachable on the LAN already: nothing to punch.
            f.ProbeFlags[0] = 1;
            f.ProbeFlags[1] = 1;
            UseLanAddress(f);
            add(K::RetryLinkATimeout, kProbingTimeoutMs, kOnce);
        } else {
            UsePublicAddress(f);
            add(K::RetryLinkATimeout, kProbingTimeoutMs, kOnce);
            add(K::RetryProbeA, kProbeAPeriodMs, kProbeASends);
            // Marks the attempt as open. If the time-out brings the machine back to Reset, the
            // mark turns into one failure.
            m_direct[UserIdText(id)].probing = true;
        }
        f.LinkStateA = S::Probing;
        break;
    case S::Probing:
        // Both directions must work: he answered our probe and his own probe arrived. One flag
        // alone leaves the machine waiting for the time-out.
        if (f.ProbeFlags[0] == 1 && f.ProbeFlags[1] == 1) {
            f.ProbeFlags[0] = 0;
            f.ProbeFlags[1] = 0;
            remove(K::RetryLinkATimeout);
            remove(K::RetryProbeA);
            // Success forgets earlier failures, so only failures in a row count towards relayOnly.
            if (const auto it = m_direct.find(UserIdText(id)); it != m_direct.end())
                it->second = DirectAttempts{};
            f.LinkStateA = S::ProbesAnswered;
        }
        break;
    case S::ProbesAnswered:
        // The outgoing document list state starts afresh with the new link, before the refresh is
        // requested.
        f.DocListOut = DocListOutState{};
        add(K::RetryKeepAliveA, kKeepAliveAPeriodMs, kRetryUnlimited);
        f.LinkStateA = S::LinkADirect;
        later(After::What::Refresh);
        break;
    case S::LinkADirect:
        if (f.MissedKeepAlives > kMaxMissedKeepAlives) {
            f.Presence = 0;
            remove(K::RetryKeepAliveA);
            f.LinkStateA = S::Reset;
            later(After::What::Refresh);
        }
        break;
    default:
        break; // waiting for a reply, a datagram or a time-out
    }
}

// The counterpart of stepA, facing the friend's machine A. It asks for nothing itself: after Reset
// it rests in an idle state until something puts it into StartProbing or RelayRequested. The only
// request it leaves for runAfter is the refresh when a direct link comes up or a link is lost.
void PeerLinks::stepB(FriendRecord& f, After& after)
{
    Engine& e = m_engine;
    const UserIdBytes id = f.UserId;
    auto add = [&](K kind, std::uint32_t interval, std::uint32_t maximum) {
        e.ScheduleRetry(kind, interval, maximum, id, true);
    };
    auto remove = [&](K kind) { e.ScheduleRetry(kind, 0, 0, id, false); };

    using S = PeerLinkStateB;
    switch (f.LinkStateB) {
    case S::Unvisited:
        f.LinkStateB = S::Reset;
        break;
    case S::Reset:
        f.MissedKeepAlives = 0;
        f.Presence = 0;
        for (const K kind :
             {K::RetryLinkBTimeout, K::RetryProbeB, K::RetryKeepAliveB, K::RetryRelaySetup})
            remove(kind);
        // Picks the idle state from what the last attempt settled: StartProbing sets DirectAllowed
        // to 1, RelayRequested sets it to 0.
        f.LinkStateB = f.DirectAllowed == 1 ? S::DirectIdle : S::RelayOnlyIdle;
        break;
    case S::StartProbing:
        if (f.OnLan != 1 && relayOnly(id)) {
            // This link has settled on the relay: the friend's direct attempt is left to fail,
            // so his side settles on the relay too.
            remove(K::RetryLinkBTimeout);
            remove(K::RetryProbeB);
            f.LinkStateB = S::RelayOnlyIdle;
            break;
        }
        f.MissedKeepAlives = 0;
        f.Presence = 0;
        f.DirectAllowed = 1;
        // With OnLan at 1 both flags count as met and the next visit brings the link up. With 0
        // they must be earned: flag 2 by his ProbeA, flag 3 by his reply to our ProbeB.
        f.ProbeFlags[2] = f.OnLan;
        f.ProbeFlags[3] = f.OnLan;
        if (f.OnLan == 1) {
            UseLanAddress(f);
        } else {
            UsePublicAddress(f);
            add(K::RetryLinkBTimeout, kLinkBProbingTimeoutMs, kOnce);
            add(K::RetryProbeB, kProbeBPeriodMs, kProbeBSends);
        }
        f.LinkStateB = S::Probing;
        break;
    case S::Probing:
        if (f.ProbeFlags[2] == 1 && f.ProbeFlags[3] == 1) {
            f.ProbeFlags[2] = 0;
            f.ProbeFlags[3] = 0;
            f.DocListOut = DocListOutState{};
            // Both entries must go before the link counts as up: a time-out left behind would
            // reset it and could hang up a call.
            remove(K::RetryProbeB);
            remove(K::RetryLinkBTimeout);
            add(K::RetryKeepAliveB, kDirectKeepAliveBPeriodMs, kRetryUnlimited);
            f.LinkStateB = S::LinkBDirect;
            after = After{After::What::Refresh, id, f.UserNumber};
        }
        break;
    case S::LinkBDirect:
    case S::LinkBRelayed:
        // Direct and relayed links share one limit here. Presence is not cleared in this step but
        // by the Reset that follows.
        if (f.MissedKeepAlives > kMaxMissedKeepAlives) {
            remove(K::RetryKeepAliveB);
            f.LinkStateB = S::Reset;
            after = After{After::What::Refresh, id, f.UserNumber};
        }
        break;
    case S::RelayRequested:
        // Without direct access, and off the LAN, onKeepAlive treats his keep-alives as relayed
        // and takes his relay target from them.
        f.DirectAllowed = 0;
        add(K::RetryRelaySetup, kRelaySetupPeriodMs, kRelaySetupSends);
        f.LinkStateB = S::RelaySetupSent;
        break;
    case S::RelaySetupAnswered:
        // From here on onKeepAlive accepts his machine A's keep-alive as the source of the relay
        // target; one that came earlier only cleared the missed count.
        f.LinkStateB = S::WaitRelayedKeepAlive;
        break;
    case S::RelayedKeepAliveSeen:
        // Machine B starts sending only after it has seen his keep-alive, because that datagram
        // supplied the relay target. Its own keep-alive in turn completes his machine A's
        // handshake.
        add(K::RetryKeepAliveB, kRelayedKeepAliveBPeriodMs, kRetryUnlimited);
        f.LinkStateB = S::LinkBRelayed;
        break;
    default:
        break; // waiting for a push, a reply or a relayed keep-alive
    }
}

} // namespace norvelo
