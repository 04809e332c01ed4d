// SPDX-License-Identifier: GPL-3.0-or-later
// The datagrams of the link machines as the dispatcher hands them over: probes and their
// replies, the LAN probe, the relay set-up reply and the keep-alives. The dispatcher has
// checked each code's length and the numbers it carries; what remains is where a datagram
// came from, because a peer names himself only by what he writes.
#include "engine/engine.h"
#include "engine/nat_rules.h"
#include "engine/peer_links.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"

#include <cstring>

namespace norvelo {

namespace {

std::uint32_t portWord(const sockaddr_in& a)
{
    std::uint32_t w = 0;
    std::memcpy(&w, &a.sin_port, 2);
    return w;
}

bool probingA(const FriendRecord& f)
{
    return f.LinkStateA == PeerLinkStateA::StartProbing || f.LinkStateA == PeerLinkStateA::Probing;
}
bool probingB(const FriendRecord& f)
{
    return f.LinkStateB == PeerLinkStateB::StartProbing || f.LinkStateB == PeerLinkStateB::Probing;
}
bool linkAUp(const FriendRecord& f)
{
    return f.LinkStateA == PeerLinkStateA::LinkARelayed ||
           f.LinkStateA == PeerLinkStateA::LinkADirect;
}
bool linkBUp(const FriendRecord& f)
{
    return f.LinkStateB == PeerLinkStateB::LinkBDirect ||
           f.LinkStateB == PeerLinkStateB::LinkBRelayed;
}

} // namespace

bool PeerLinks::fromExpectedSource(const FriendRecord& f, const Received& r) const
{
    return SameAddress(r.from, ExpectedSource(f, m_engine.secondaryServer()));
}

void PeerLinks::onProbe(const Received& r, EngineLockGuard&)
{
    const LocalUserRecord* me = m_engine.localUser();
    const wire::Reader in(r.data);
    FriendRecord* f = m_engine.friends().find(in.bytes<16>(8));
    if (!me || !f)
        return;
    if (probingA(*f) || probingB(*f)) {
        // Hole punching: where his probe comes from is where he can be reached, which for a
        // NAT that maps per destination is not the address the server saw.
        f->PeerAddr = MakeAddress(r.from.sin_addr.s_addr, 0);
        f->PeerAddr.sin_port = r.from.sin_port;
        f->PublicIp = r.from.sin_addr.s_addr;
        f->PublicPort = portWord(r.from);
    } else if (!fromExpectedSource(*f, r)) {
        return; // outside probing nobody may move his address
    }
    const bool a = r.code == static_cast<std::uint32_t>(MsgCode::ProbeA);
    const auto reply =
        BuildProbe(a ? MsgCode::ProbeAReply : MsgCode::ProbeBReply, f->UserNumber, me->UserId);
    m_engine.sendTo(reply, r.from);
    f->ProbeFlags[a ? 2 : 1] = 1;
}

void PeerLinks::onProbeReply(const Received& r, EngineLockGuard&)
{
    const wire::Reader in(r.data);
    FriendRecord* f = m_engine.friends().find(in.bytes<16>(8));
    if (!f || !fromExpectedSource(*f, r))
        return;
    const bool a = r.code == static_cast<std::uint32_t>(MsgCode::ProbeAReply);
    f->ProbeFlags[a ? 0 : 3] = 1;
}

void PeerLinks::onLanProbe(const Received& r, EngineLockGuard&)
{
    // Answered whoever asks, as long as it asks for us: a prober learns only that we listen.
    const wire::Reader in(r.data);
    m_engine.sendTo(BuildLanProbe(MsgCode::LanProbeReply, in.u32(4), in.u32(8)), r.from);
}

void PeerLinks::onLanProbeReply(const Received& r, EngineLockGuard&)
{
    FriendRecord* f = m_engine.friends().findByNumber(wire::Reader(r.data).u32(8));
    // Only his LAN address answers for him; this also keeps a client that shares his LAN
    // address and port from taking its own answer for his.
    if (!f || !SameAddress(r.from, LanAddress(*f)))
        return;
    if (f->LinkStateA == PeerLinkStateA::WaitLanProbe)
        f->LinkStateA = f->NatType == static_cast<std::uint8_t>(NatType::NatOpen)
                            ? PeerLinkStateA::AskDirect
                            : PeerLinkStateA::FoundOnLan;
}

void PeerLinks::onRelaySetupReply(const Received& r, EngineLockGuard&)
{
    const LocalUserRecord* me = m_engine.localUser();
    const wire::Reader in(r.data);
    if (!me || me->UserNumber == 0 || in.u32(4) != me->UserNumber)
        return;
    FriendRecord* f = m_engine.friends().findByNumber(in.u32(8));
    if (f && f->LinkStateB == PeerLinkStateB::RelaySetupSent)
        f->LinkStateB = PeerLinkStateB::RelaySetupAnswered;
}

void PeerLinks::takePresence(FriendRecord& f, std::uint32_t presence)
{
    if (m_engine.localUser()->PresenceChoice == 0) {
        // Shown offline ourselves: his link starts over and he is shown offline.
        f.LinkStateA = PeerLinkStateA::Reset;
        f.Presence = 0;
        return;
    }
    if (IsPresenceWord(presence))
        f.Presence = presence;
    f.MissedKeepAlives = 0;
}

void PeerLinks::onKeepAliveA(const Received& r, EngineLockGuard&)
{
    onKeepAlive(r, true);
}

void PeerLinks::onKeepAliveB(const Received& r, EngineLockGuard&)
{
    onKeepAlive(r, false);
}

// His machine A's keep-alives answer our machine B, and his B's our A.
void PeerLinks::onKeepAlive(const Received& r, bool fromHisMachineA)
{
    FriendRecord& f = m_engine.friends().at(r.friendIndex);
    if (!m_engine.localUser() || !fromExpectedSource(f, r))
        return;
    const wire::Reader in(r.data);
    const std::uint32_t presence = in.u32(20);
    if (f.OnLan == 1 || f.DirectAllowed != 0) {
        if (fromHisMachineA ? linkAUp(f) : linkBUp(f))
            takePresence(f, presence);
        else
            f.MissedKeepAlives = 0;
        return;
    }
    // Relayed: it came from the second server, whose relay words name him as the server sees
    // him. They are his relay target only while our machine waits for this very datagram.
    RelayWords& target = fromHisMachineA ? f.RelayTargetB : f.RelayTargetA;
    const auto takeRelayTarget = [&] {
        target = RelayWords{in.raw32(4), in.raw32(8)};
        f.PublicIp = target.ip;
        f.PublicPort = target.port;
        f.MissedKeepAlives = 0;
    };
    if (fromHisMachineA && f.LinkStateB == PeerLinkStateB::WaitRelayedKeepAlive) {
        takeRelayTarget();
        f.LinkStateB = PeerLinkStateB::RelayedKeepAliveSeen;
    } else if (!fromHisMachineA && f.LinkStateA == PeerLinkStateA::WaitRelayedKeepAlive) {
        takeRelayTarget();
        f.LinkStateA = PeerLinkStateA::RelayedKeepAliveSeen;
    } else if (fromHisMachineA ? f.LinkStateB == PeerLinkStateB::LinkBRelayed
                               : f.LinkStateA == PeerLinkStateA::LinkARelayed) {
        takePresence(f, presence);
    } else {
        f.MissedKeepAlives = 0;
    }
}

} // namespace norvelo
