// SPDX-License-Identifier: GPL-3.0-or-later
// The devserver's UDP side: the address echo and the NAT tests, the relay set-up and the
// relaying of peer datagrams through the second address.

#include "devserver/dev_server.h"
#include "devserver/net_address.h"
#include "platform/log.h"
#include "protocol/peer_codes.h"
#include "protocol/wire.h"

#include <algorithm>
#include <arpa/inet.h>

namespace norvelo::devserver {

namespace {

void logDebug(const std::string& m)
{
    Log(LogLevel::Debug, "devserver", m);
}

constexpr std::uint32_t code(MsgCode c)
{
    return static_cast<std::uint32_t>(c);
}

std::vector<std::uint8_t> addressReply(MsgCode c, const sockaddr_in& seen)
{
    wire::Writer w(12);
    w.u32(0, code(c));
    w.raw32(4, IpWord(seen));
    w.raw32(8, PortWord(seen));
    return w.take();
}

constexpr std::size_t kAddressEchoSize = 32;
constexpr std::size_t kRelaySetupSize = 12;
constexpr std::size_t kChangeAddressSize = 16;
constexpr std::size_t kRelayHeadSize = 12; // code and the two relay words

} // namespace

const NatPersonality* DevServer::personality(const sockaddr_in& from) const
{
    auto it = m_config.natPersonalities.find(HostPort(from));
    return it == m_config.natPersonalities.end() ? nullptr : &it->second;
}

bool DevServer::fromSessionHost(const Session& s, const sockaddr_in& from) const
{
    return s.peer.sin_addr.s_addr == from.sin_addr.s_addr ||
           (s.udpFirst && s.udpFirst->sin_addr.s_addr == from.sin_addr.s_addr);
}

void DevServer::onFirstDatagram(std::span<const std::uint8_t> d, const sockaddr_in& from)
{
    const NatPersonality* p = personality(from);
    const wire::Reader r(d);
    const std::uint32_t c = DatagramCode(d);
    if (c == code(MsgCode::AddressEcho) && d.size() >= kAddressEchoSize) {
        // Only a logged-in user's own host may set the address others are told about.
        Session* s = online(r.u32(4));
        if (s && s->profile.userId == wire::fieldText(r.span(16, 16)) &&
            fromSessionHost(*s, from)) {
            if (!s->udpFirst || !SameEndpoint(*s->udpFirst, from))
                Log(LogLevel::Info, "devserver",
                    s->profile.userId + " is at " + ToString(from) + " on UDP");
            leaveHosts(*s);
            s->udpFirst = from;
            enterHosts(*s);
            s->lanIp = r.raw32(8);
            s->lanPort = r.raw32(12);
        }
        noteEchoSource(from);
        if (p && p->silentEcho)
            return;
        sockaddr_in shown = from;
        if (p && p->falseEcho)
            inet_pton(AF_INET, "198.51.100.1", &shown.sin_addr);
        sendDatagram(m_udpFirst, addressReply(MsgCode::AddressEcho, shown), from);
    } else if (c == code(MsgCode::NatTestChangePort)) {
        if (p && p->silentChangePort)
            return;
        wire::Writer w(4);
        w.u32(0, c);
        sendDatagram(m_udpChangePort, w.data(), from);
    }
}

void DevServer::noteEchoSource(const sockaddr_in& from)
{
    // Sources can be spoofed at will: the table is bounded, and a full table makes room by
    // forgetting its oldest source.
    const auto now = Clock::now();
    const auto key = EndpointKey(from);
    if (auto it = m_echoSources.find(key); it != m_echoSources.end()) {
        it->second = now;
        return;
    }
    if (m_echoSources.size() >= std::max<std::size_t>(m_config.maxEchoSources, 1)) {
        auto oldest = m_echoSources.begin();
        for (auto it = m_echoSources.begin(); it != m_echoSources.end(); ++it)
            if (it->second < oldest->second)
                oldest = it;
        m_echoSources.erase(oldest);
    }
    m_echoSources.emplace(key, now);
}

void DevServer::onSecondDatagram(std::span<const std::uint8_t> d, const sockaddr_in& from)
{
    const NatPersonality* p = personality(from);
    const wire::Reader r(d);
    const std::uint32_t c = DatagramCode(d);
    if (c == 0)
        return;
    if (m_loggedInHosts.contains(from.sin_addr.s_addr))
        m_secondPeers[EndpointKey(from)] = Clock::now();

    if (c == code(MsgCode::NatTestPort)) {
        if (p && p->silentPortTest)
            return;
        sockaddr_in seen = from;
        if (p && p->symmetric)
            seen.sin_port = htons(static_cast<std::uint16_t>(HostPort(from) + 1));
        sendDatagram(m_udpSecond, addressReply(MsgCode::NatTestPort, seen), from);
    } else if (c == code(MsgCode::NatTestChangeAddress)) {
        if (d.size() < kChangeAddressSize || (p && p->silentChangeAddress))
            return;
        // The reply goes to the public address the first server saw, from an address the
        // client never wrote to. Only echo sources are taken from the body, so the test
        // cannot be aimed at a stranger.
        sockaddr_in target = FromWords(r.raw32(8), r.raw32(12));
        if (!m_echoSources.contains(EndpointKey(target)))
            target = from;
        wire::Writer w(8);
        w.u32(0, c);
        w.u32(4, r.u32(4)); // the token goes back as it came
        sendDatagram(m_udpChangeAddr, w.data(), target);
    } else if (c == code(MsgCode::RelaySetup)) {
        if (d.size() < kRelaySetupSize)
            return;
        const std::uint32_t own = r.u32(4);
        const std::uint32_t friendNumber = r.u32(8);
        Session* s = online(own);
        if (!s || !fromSessionHost(*s, from))
            return;
        s->udpSecond = from;
        sendDatagram(m_udpSecond, d.first(kRelaySetupSize), from);
        maybeRelayReady(own, friendNumber);
    } else {
        relay(d, from);
    }
}

void DevServer::maybeRelayReady(std::uint32_t friendNumber, std::uint32_t askerNumber)
{
    if (!m_pendingRelays.contains({askerNumber, friendNumber}))
        return;
    Session* asker = online(askerNumber);
    Session* f = online(friendNumber);
    if (!asker || !f || !f->udpSecond)
        return;
    RelayReady ready;
    ready.friendNumber = friendNumber;
    ready.addressee = askerNumber;
    ready.relay = RelayWords{IpWord(*f->udpSecond), PortWord(*f->udpSecond)};
    Log(LogLevel::Info, "devserver",
        "relay ready " + asker->profile.userId + " -> " + f->profile.userId + " at " +
            ToString(*f->udpSecond));
    send(*asker, ready);
}

void DevServer::relay(std::span<const std::uint8_t> d, const sockaddr_in& from)
{
    if (d.size() < kRelayHeadSize || !m_secondPeers.contains(EndpointKey(from)))
        return;
    const std::uint32_t ipWord = wire::loadRaw32(d.data() + 4);
    const std::uint32_t portWord = wire::loadRaw32(d.data() + 8);
    if (ipWord == 0 && portWord == 0)
        return;
    std::optional<sockaddr_in> target;
    // A notice to a friend without a relayed link names him by his user number in both words.
    const std::uint32_t number = wire::loadU32(d.data() + 4);
    if (ipWord == portWord) {
        if (Session* s = online(number); s && s->udpSecond)
            target = *s->udpSecond;
    }
    if (!target) {
        const sockaddr_in to = FromWords(ipWord, portWord);
        // Never an open reflector: only endpoints that talked to this address get traffic.
        if (!m_secondPeers.contains(EndpointKey(to))) {
            logDebug("relay to " + ToString(to) + " refused: unknown endpoint");
            return;
        }
        target = to;
    }
    std::vector<std::uint8_t> out(d.begin(), d.end());
    wire::storeRaw32(out.data() + 4, IpWord(from));
    wire::storeRaw32(out.data() + 8, PortWord(from));
    sendDatagram(m_udpSecond, out, *target);
}

} // namespace norvelo::devserver
