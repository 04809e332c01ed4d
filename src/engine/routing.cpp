// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/routing.h"

#include <cstring>

namespace norvelo {

namespace {

// Decides from a friend's or call partner's record where a datagram goes and which relay words it
// carries. For a friend the LAN comes first, then the direct address, then the second server, and
// ExpectedSource follows the same order for incoming traffic. The functions keep no state; only
// UsePublicAddress and UseLanAddress change a record, setting the PeerAddr that direct routes use
// later. IP addresses are held in network byte order, so addressOf copies them unconverted.
sockaddr_in addressOf(std::uint32_t ip, std::uint32_t portWord)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ip;
    // The port field holds the network-order port in its first two bytes.
    std::memcpy(&a.sin_port, &portWord, 2);
    return a;
}

} // namespace

bool HasDirectPath(const FriendRecord& f)
{
    return f.LinkStateA == PeerLinkStateA::LinkADirect ||
           f.LinkStateB == PeerLinkStateB::LinkBDirect;
}
bool HasRelayPath(const FriendRecord& f)
{
    return f.LinkStateA == PeerLinkStateA::LinkARelayed ||
           f.LinkStateB == PeerLinkStateB::LinkBRelayed;
}

sockaddr_in LanAddress(const FriendRecord& f)
{
    return addressOf(f.LanIp, f.LanPort);
}

std::optional<Route> RouteToFriend(const FriendRecord& f, FriendTraffic traffic,
                                   const sockaddr_in& secondaryServer)
{
    // Keep-alives skip the test for an established path; the other kinds need one before they use
    // the LAN or direct address.
    const bool keepAlive =
        traffic == FriendTraffic::KeepAliveA || traffic == FriendTraffic::KeepAliveB;
    const bool pathUp = keepAlive || HasDirectPath(f);

    // Tested before DirectAllowed, so a friend with both flags is reached at his LAN address, not
    // at PeerAddr.
    if (f.OnLan == 1 && pathUp)
        return Route{LanAddress(f), {}};
    if (f.DirectAllowed == 1 && pathUp)
        return Route{f.PeerAddr, {}};
    // A friend on the LAN or with a direct path allowed is reached only that way: while that
    // path is down, neither traffic nor notices go through the relay instead.
    if (f.OnLan == 1 || f.DirectAllowed == 1)
        return std::nullopt;

    switch (traffic) {
    case FriendTraffic::KeepAliveA:
        // Target A is used even if only link B is up, so each keep-alive stays with its own link
        // machine.
        return Route{secondaryServer, f.RelayTargetA};
    case FriendTraffic::KeepAliveB:
        return Route{secondaryServer, f.RelayTargetB};
    case FriendTraffic::Established:
    case FriendTraffic::Notice:
        // Link A wins when both links are relayed.
        if (f.LinkStateA == PeerLinkStateA::LinkARelayed)
            return Route{secondaryServer, f.RelayTargetA};
        if (f.LinkStateB == PeerLinkStateB::LinkBRelayed)
            return Route{secondaryServer, f.RelayTargetB};
        // With neither link relayed a notice still gets a route, while Established traffic falls
        // through to none.
        if (traffic == FriendTraffic::Notice)
            return Route{secondaryServer, {f.UserNumber, f.UserNumber}};
        return std::nullopt;
    }
    return std::nullopt;
}

Route RouteCall(const CallPartnerRecord& partner, const sockaddr_in& partnerAddr,
                const sockaddr_in& secondaryServer)
{
    if (partner.DirectAllowed == 1 || partner.OnLan == 1)
        return Route{partnerAddr, {}};
    // The server needs the partner's public address in the relay words to pass the datagram on,
    // since the datagram itself is addressed to the server.
    return Route{secondaryServer, {partner.PublicIp, partner.PublicPort}};
}

sockaddr_in ExpectedSource(const FriendRecord& f, const sockaddr_in& secondaryServer)
{
    // The link state plays no part here: a source is expected even while RouteToFriend would give
    // no route.
    if (f.OnLan == 1)
        return LanAddress(f);
    if (f.DirectAllowed == 1)
        return f.PeerAddr;
    return secondaryServer;
}

sockaddr_in PartnerAddress(const CallPartnerRecord& partner)
{
    return partner.OnLan == 1 ? addressOf(partner.LanIp, partner.LanPort)
                              : addressOf(partner.PublicIp, partner.PublicPort);
}

void UsePublicAddress(FriendRecord& f)
{
    // RouteToFriend and ExpectedSource both read PeerAddr for a direct friend, so sending and
    // source checking switch together.
    f.PeerAddr = addressOf(f.PublicIp, f.PublicPort);
}
void UseLanAddress(FriendRecord& f)
{
    f.PeerAddr = addressOf(f.LanIp, f.LanPort);
}

} // namespace norvelo
