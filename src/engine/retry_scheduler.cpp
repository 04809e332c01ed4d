// SPDX-License-Identifier: GPL-3.0-or-later
// Serving the retry table on the F thread, and the actions of the engine's own kinds.
#include "engine/engine.h"
#include "engine/nat_rules.h"
#include "engine/user_id.h"
#include "protocol/peer_datagrams.h"

namespace norvelo {

void Engine::ProcessRetries()
{
    EngineLockGuard guard(m_lock);
    if (!m_retryAllocated || m_retry.count() == 0)
        return;
    if (RetryCursor >= m_retry.count())
        RetryCursor = 0;
    const std::size_t index = RetryCursor;
    RetryEntry& entry = m_retry.at(index);

    if (entry.sends >= entry.maximumSends) {
        // Removed by position under the same hold of the lock that found it spent, so an entry
        // of the same kind scheduled meanwhile by another thread is never the one removed.
        m_retry.removeAt(index);
        ++RetryCursor;
        return;
    }
    const std::uint32_t t = now();
    if (t - entry.lastSendTick < entry.interval) {
        ++RetryCursor;
        return;
    }
    entry.lastSendTick = t;
    if (entry.maximumSends != kRetryUnlimited)
        ++entry.sends;
    if (KindBacksOff(entry.kind) && entry.sends < 18)
        entry.interval = BackOffInterval(entry.sends);

    // An action that steps out of the lock no longer touches the entry afterwards: the table
    // may have changed meanwhile.
    performRetry(entry, guard);
    ++RetryCursor;
}

void Engine::performRetry(RetryEntry& entry, EngineLockGuard& guard)
{
    if (entry.kind < m_retryActions.size() && m_retryActions[entry.kind])
        m_retryActions[entry.kind](entry, guard);
}

void Engine::installBuiltinRetryActions()
{
    using K = RetryKind;
    auto friendOf = [this](const RetryEntry& e) { return m_friends.find(e.key); };
    auto own = [this] { return m_localUser.get(); };

    registerRetryAction(K::RetryAccountTimeout, [this](RetryEntry&, EngineLockGuard&) {
        // The dialog may be waiting with the link up or after an earlier account reply; a
        // second attempt must time out as well as the first.
        const auto s = serverLinkState();
        if ((s == ServerLinkState::ServerUp || s == ServerLinkState::ServerAccountReplied) &&
            IsDialogOpen(Dialog::Account))
            ui().post(UiMsg::WM_ACCOUNT_RESULT, 4, 0);
    });
    registerRetryAction(K::RetryLoginTimeout, [this](RetryEntry&, EngineLockGuard&) {
        const auto s = serverLinkState();
        if ((s == ServerLinkState::ServerUp || s == ServerLinkState::ServerLoginSent) &&
            IsDialogOpen(Dialog::Login))
            ui().post(UiMsg::WM_LOGIN_RESULT, 4, 0);
    });
    registerRetryAction(K::RetryPasswordTimeout, [this](RetryEntry&, EngineLockGuard&) {
        if (IsDialogOpen(Dialog::Password))
            ui().post(UiMsg::WM_PASSWORD_RESULT, 0, 0);
    });
    registerRetryAction(K::RetryAddressEcho, [this, own](RetryEntry& e, EngineLockGuard& guard) {
        if (e.sends < 12)
            e.interval = EchoInterval(e.sends);
        if (own() && own()->NatTestState == NatTestState::Finished)
            e.interval = 900000;
        askInterfaceThread(MsgCode::AddressEcho);
        if (hooks.SendServerKeepAlive) {
            guard.unlock();
            hooks.SendServerKeepAlive();
        }
    });
    registerRetryAction(K::RetryCallAccept, [this](RetryEntry&, EngineLockGuard&) {
        askInterfaceThread(MsgCode::CallAccept);
    });
    registerRetryAction(K::RetryCallHangUp, [this](RetryEntry&, EngineLockGuard&) {
        askInterfaceThread(MsgCode::CallHangUp);
    });
    registerRetryAction(K::RetryCallKeepAlive, [this](RetryEntry&, EngineLockGuard&) {
        if (m_callPartner)
            ++m_callPartner->MissedKeepAlives;
        askInterfaceThread(MsgCode::CallKeepAlive);
    });
    registerRetryAction(K::RetryVideoRequest, [this](RetryEntry&, EngineLockGuard&) {
        askInterfaceThread(MsgCode::VideoRequest);
    });
    registerRetryAction(K::RetryVideoStop, [this](RetryEntry&, EngineLockGuard&) {
        askInterfaceThread(MsgCode::VideoStop);
    });
    registerRetryAction(K::RetryLinkATimeout, [friendOf](RetryEntry& e, EngineLockGuard&) {
        if (FriendRecord* f = friendOf(e))
            f->LinkStateA = PeerLinkStateA::Reset;
    });
    registerRetryAction(
        K::RetryLinkBTimeout, [this, friendOf](RetryEntry& e, EngineLockGuard& guard) {
            if (!friendOf(e))
                return;
            const UserIdBytes key = e.key;
            if (g_bCallInProgress == 1 && m_callPartner && SameUserId(key, m_callPartner->UserId)) {
                guard.unlock();
                ui().send(UiMsg::WM_HANG_UP, 0, 0);
                guard.lock();
            }
            // Looked up again: the friend table may have changed while the lock was out.
            if (FriendRecord* f = m_friends.find(key))
                f->LinkStateB = PeerLinkStateB::Reset;
        });
    auto probe = [this, friendOf, own](MsgCode code) {
        return [this, friendOf, own, code](RetryEntry& e, EngineLockGuard&) {
            const FriendRecord* f = friendOf(e);
            if (!f || !own())
                return;
            const auto datagram = BuildProbe(code, f->UserNumber, own()->UserId);
            sendTo(datagram, f->PeerAddr);
        };
    };
    registerRetryAction(K::RetryProbeA, probe(MsgCode::ProbeA));
    registerRetryAction(K::RetryProbeB, probe(MsgCode::ProbeB));
    auto keepAlive = [this, friendOf, own](MsgCode code, FriendTraffic traffic) {
        return [this, friendOf, own, code, traffic](RetryEntry& e, EngineLockGuard&) {
            FriendRecord* f = friendOf(e);
            if (!f || !own())
                return;
            ++f->MissedKeepAlives;
            auto datagram =
                BuildPeerKeepAlive(code, {}, own()->UserNumber, f->UserNumber, own()->Presence);
            sendToFriend(*f, traffic, datagram);
        };
    };
    registerRetryAction(K::RetryKeepAliveA,
                        keepAlive(MsgCode::PeerKeepAliveA, FriendTraffic::KeepAliveA));
    registerRetryAction(K::RetryKeepAliveB,
                        keepAlive(MsgCode::PeerKeepAliveB, FriendTraffic::KeepAliveB));
    registerRetryAction(K::RetryLanTimeout, [friendOf](RetryEntry& e, EngineLockGuard&) {
        FriendRecord* f = friendOf(e);
        // Only a machine still waiting for its LAN probe's answer moves on; after a timely
        // answer the time-out must not pull the link off the LAN.
        if (!f || f->LinkStateA != PeerLinkStateA::WaitLanProbe)
            return;
        f->LinkStateA =
            f->DirectAllowed == 1 ? PeerLinkStateA::AskDirect : PeerLinkStateA::AskRelay;
        UsePublicAddress(*f);
    });
    registerRetryAction(K::RetryLanProbe, [this, friendOf, own](RetryEntry& e, EngineLockGuard&) {
        const FriendRecord* f = friendOf(e);
        if (!f || !own())
            return;
        sendTo(BuildLanProbe(MsgCode::LanProbe, own()->UserNumber, f->UserNumber), LanAddress(*f));
    });
    registerRetryAction(K::RetryCallRequest, [this, own](RetryEntry&, EngineLockGuard&) {
        if (!own() || !m_friends.find(g_CalleeUserId))
            return;
        auto datagram = BuildCallRequest({}, own()->UserId);
        sendToPartner(datagram);
    });
    registerRetryAction(K::RetryRelaySetup, [this, friendOf, own](RetryEntry& e, EngineLockGuard&) {
        const FriendRecord* f = friendOf(e);
        if (!f || !own())
            return;
        sendTo(BuildRelaySetup(own()->UserNumber, f->UserNumber), secondaryServer());
    });
    registerRetryAction(K::RetryNatChangeAddress, [this, own](RetryEntry&, EngineLockGuard&) {
        if (own() && own()->NatTestState == NatTestState::ChangeAddressRunning)
            askInterfaceThread(MsgCode::NatTestChangeAddress);
    });
    registerRetryAction(K::RetryNatTestTimeout, [own](RetryEntry&, EngineLockGuard&) {
        LocalUserRecord* me = own();
        if (!me)
            return;
        switch (me->NatTestState) {
        case NatTestState::EchoSent:
            me->NatType = static_cast<std::uint16_t>(NatType::NatBlocked);
            me->NatTestState = NatTestState::ResultSet;
            break;
        case NatTestState::ChangeAddressRunning:
            me->NatTestState = NatTestState::ChangeAddressTimedOut;
            break;
        case NatTestState::PortTestRunning:
            me->NatType = static_cast<std::uint16_t>(NatType::NatSecondServerSilent);
            me->NatTestState = NatTestState::ResultSet;
            break;
        case NatTestState::ChangePortRunning:
            me->NatType = static_cast<std::uint16_t>(NatType::NatPortRestricted);
            me->NatTestState = NatTestState::ResultSet;
            break;
        default:
            break;
        }
    });
    registerRetryAction(K::RetryNatTestPort, [this, own](RetryEntry&, EngineLockGuard&) {
        if (own() && own()->NatTestState == NatTestState::PortTestRunning)
            askInterfaceThread(MsgCode::NatTestPort);
    });
    registerRetryAction(K::RetryNatChangePort, [this](RetryEntry&, EngineLockGuard&) {
        askInterfaceThread(MsgCode::NatTestChangePort);
    });
}

} // namespace norvelo
