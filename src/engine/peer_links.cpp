// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of link machines A and B.
#include "engine/peer_links.h"

#include "engine/engine.h"
#include "engine/user_id.h"

namespace norvelo {

namespace {

using K = RetryKind;

constexpr std::uint32_t kOnce = 1;

} // namespace

void PeerLinks::install()
{
    Engine& e = m_engine;
    e.hooks.StepPeerLinkA = [this] { StepPeerLinkA(); };
    e.hooks.StepPeerLinkB = [this] { StepPeerLinkB(); };
    auto bind = [this](void (PeerLinks::*fn)(const Received&, EngineLockGuard&)) {
        return [this, fn](const Received& r, EngineLockGuard& g) { (this->*fn)(r, g); };
    };
    e.registerReceiveCase(MsgCode::ProbeA, bind(&PeerLinks::onProbe));
    e.registerReceiveCase(MsgCode::ProbeB, bind(&PeerLinks::onProbe));
    e.registerReceiveCase(MsgCode::ProbeAReply, bind(&PeerLinks::onProbeReply));
    e.registerReceiveCase(MsgCode::ProbeBReply, bind(&PeerLinks::onProbeReply));
    e.registerReceiveCase(MsgCode::LanProbe, bind(&PeerLinks::onLanProbe));
    e.registerReceiveCase(MsgCode::LanProbeReply, bind(&PeerLinks::onLanProbeReply));
    e.registerReceiveCase(MsgCode::RelaySetup, bind(&PeerLinks::onRelaySetupReply));
    e.registerReceiveCase(MsgCode::PeerKeepAliveA, bind(&PeerLinks::onKeepAliveA));
    e.registerReceiveCase(MsgCode::PeerKeepAliveB, bind(&PeerLinks::onKeepAliveB));
}

bool PeerLinks::relayOnly(const UserIdBytes& id) const
{
    const auto it = m_direct.find(UserIdText(id));
    return it != m_direct.end() && it->second.failures >= kDirectFailuresBeforeRelay;
}

FriendRecord* PeerLinks::visit(std::size_t& cursor)
{
    Engine& e = m_engine;
    const LocalUserRecord* me = e.localUser();
    if (!me || !e.retryTable() || me->NatTestState != 21 || e.friends().FriendCount() == 0)
        return nullptr;
    if (cursor >= e.friends().FriendCount())
        cursor = 0;
    FriendRecord& f = e.friends().at(cursor++);
    if (static_cast<std::uint32_t>(e.serverLinkState()) <
        static_cast<std::uint32_t>(ServerLinkState::ServerLoggedIn)) {
        // Not logged in: nobody can be reached, and the next login tries direct paths again.
        f.Presence = 0;
        m_direct.clear();
        return nullptr;
    }
    return &f;
}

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

void PeerLinks::stepA(FriendRecord& f, After& after)
{
    Engine& e = m_engine;
    const UserIdBytes id = f.UserId;
    auto add = [&](K kind, std::uint32_t interval, std::uint32_t maximum) {
        e.ScheduleRetry(kind, interval, maximum, id, true);
    };
    auto remove = [&](K kind) { e.ScheduleRetry(kind, 0, 0, id, false); };
    auto later = [&](After::What what) { after = After{what, id, f.UserNumber}; };

    switch (f.LinkStateA) {
    case 0:
        f.LinkStateA = 1;
        break;
    case 1: {
        f.MissedKeepAlives = 0;
        f.Presence = 0;
        f.ProbeFlags[0] = 0;
        f.ProbeFlags[1] = 0;
        // Every resend and time-out of the machine goes, so none of an earlier attempt acts on
        // the new one.
        for (const K kind : {K::RetryLinkATimeout, K::RetryProbeA, K::RetryKeepAliveA,
                             K::RetryLanTimeout, K::RetryLanProbe})
            remove(kind);
        const auto it = m_direct.find(UserIdText(id));
        if (it != m_direct.end() && it->second.probing) {
            // Back here from probing without an answer: that direct attempt failed.
            it->second.probing = false;
            ++it->second.failures;
        }
        f.LinkStateA = 3;
        break;
    }
    case 3:
        add(K::RetryLinkATimeout, 20000, kOnce);
        f.LinkStateA = 4;
        later(After::What::FriendInfo);
        break;
    case 5:
        add(K::RetryLinkATimeout, 17000, kOnce);
        f.LinkStateA = 6;
        later(After::What::NatTypeQuery);
        break;
    case 7:
        f.OnLan = 0;
        remove(K::RetryLinkATimeout);
        add(K::RetryLanTimeout, 10000, kOnce);
        add(K::RetryLanProbe, 100, 10);
        f.LinkStateA = 8;
        break;
    case 9:
        f.OnLan = 1;
        remove(K::RetryLanTimeout);
        remove(K::RetryLanProbe);
        f.LinkStateA = 10;
        break;
    case 10:
        remove(K::RetryLanTimeout);
        remove(K::RetryLanProbe);
        if (f.OnLan != 1 && relayOnly(id)) {
            // Probing has failed although both NAT types allowed it (a misjudged NAT or a
            // firewall): trying again would fail again, so the relay carries the link.
            f.DirectAllowed = 0;
            f.LinkStateA = 11;
            break;
        }
        add(K::RetryLinkATimeout, 20000, kOnce);
        f.LinkStateA = 17;
        later(After::What::DirectConnect);
        break;
    case 11:
        add(K::RetryLinkATimeout, 20000, kOnce);
        f.LinkStateA = 12;
        later(After::What::RelayConnect);
        break;
    case 13:
        add(K::RetryLinkATimeout, 15000, kOnce);
        add(K::RetryKeepAliveA, 5000, kRetryUnlimited);
        f.LinkStateA = 14;
        break;
    case 15:
        remove(K::RetryLinkATimeout);
        f.LinkStateA = 16;
        break;
    case 16:
        if (f.MissedKeepAlives > 6) {
            f.Presence = 0;
            remove(K::RetryKeepAliveA);
            f.LinkStateA = 1;
            later(After::What::Refresh);
        }
        break;
    case 18:
        if (f.OnLan == 1) {
            // Reachable on the LAN already: nothing to punch.
            f.ProbeFlags[0] = 1;
            f.ProbeFlags[1] = 1;
            UseLanAddress(f);
            add(K::RetryLinkATimeout, 20000, kOnce);
        } else {
            UsePublicAddress(f);
            add(K::RetryLinkATimeout, 20000, kOnce);
            add(K::RetryProbeA, 300, 20);
            m_direct[UserIdText(id)].probing = true;
        }
        f.LinkStateA = 19;
        break;
    case 19:
        if (f.ProbeFlags[0] == 1 && f.ProbeFlags[1] == 1) {
            f.ProbeFlags[0] = 0;
            f.ProbeFlags[1] = 0;
            remove(K::RetryLinkATimeout);
            remove(K::RetryProbeA);
            if (const auto it = m_direct.find(UserIdText(id)); it != m_direct.end())
                it->second = DirectAttempts{};
            f.LinkStateA = 20;
        }
        break;
    case 20:
        f.DocListOut = DocListOutState{};
        add(K::RetryKeepAliveA, 5000, kRetryUnlimited);
        f.LinkStateA = 21;
        later(After::What::Refresh);
        break;
    case 21:
        if (f.MissedKeepAlives > 8) {
            f.Presence = 0;
            remove(K::RetryKeepAliveA);
            f.LinkStateA = 1;
            later(After::What::Refresh);
        }
        break;
    default:
        break; // waiting for a reply, a datagram or a time-out
    }
}

void PeerLinks::stepB(FriendRecord& f, After& after)
{
    Engine& e = m_engine;
    const UserIdBytes id = f.UserId;
    auto add = [&](K kind, std::uint32_t interval, std::uint32_t maximum) {
        e.ScheduleRetry(kind, interval, maximum, id, true);
    };
    auto remove = [&](K kind) { e.ScheduleRetry(kind, 0, 0, id, false); };

    switch (f.LinkStateB) {
    case 0:
        f.LinkStateB = 1;
        break;
    case 1:
        f.MissedKeepAlives = 0;
        f.Presence = 0;
        for (const K kind :
             {K::RetryLinkBTimeout, K::RetryProbeB, K::RetryKeepAliveB, K::RetryRelaySetup})
            remove(kind);
        f.LinkStateB = f.DirectAllowed == 1 ? 22 : 2;
        break;
    case 23:
        if (f.OnLan != 1 && relayOnly(id)) {
            // This link has settled on the relay: the friend's direct attempt is left to fail,
            // so his side settles on the relay too.
            remove(K::RetryLinkBTimeout);
            remove(K::RetryProbeB);
            f.LinkStateB = 2;
            break;
        }
        f.MissedKeepAlives = 0;
        f.Presence = 0;
        f.DirectAllowed = 1;
        f.ProbeFlags[2] = f.OnLan;
        f.ProbeFlags[3] = f.OnLan;
        if (f.OnLan == 1) {
            UseLanAddress(f);
        } else {
            UsePublicAddress(f);
            add(K::RetryLinkBTimeout, 15000, kOnce);
            add(K::RetryProbeB, 300, 10);
        }
        f.LinkStateB = 24;
        break;
    case 24:
        if (f.ProbeFlags[2] == 1 && f.ProbeFlags[3] == 1) {
            f.ProbeFlags[2] = 0;
            f.ProbeFlags[3] = 0;
            f.DocListOut = DocListOutState{};
            remove(K::RetryProbeB);
            remove(K::RetryLinkBTimeout);
            add(K::RetryKeepAliveB, 3000, kRetryUnlimited);
            f.LinkStateB = 25;
            after = After{After::What::Refresh, id, f.UserNumber};
        }
        break;
    case 25:
    case 31:
        if (f.MissedKeepAlives > 8) {
            remove(K::RetryKeepAliveB);
            f.LinkStateB = 1;
            after = After{After::What::Refresh, id, f.UserNumber};
        }
        break;
    case 26:
        f.DirectAllowed = 0;
        add(K::RetryRelaySetup, 350, 3);
        f.LinkStateB = 27;
        break;
    case 28:
        f.LinkStateB = 29;
        break;
    case 30:
        add(K::RetryKeepAliveB, 5000, kRetryUnlimited);
        f.LinkStateB = 31;
        break;
    default:
        break; // waiting for a push, a reply or a relayed keep-alive
    }
}

} // namespace norvelo
