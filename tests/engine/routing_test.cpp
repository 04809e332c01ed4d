// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/routing.h"
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>

namespace norvelo {

namespace {

// Checks which address the engine picks for a datagram to a friend or call partner, and from which
// address it expects an answer. Table rows become friend records, the chosen route is turned into
// text, and the text is compared, so one string covers both the next hop and any relay target.
// Relayed routes all lead to this one server address and differ only in the target named after
// "via".
const sockaddr_in kSecondary = MakeAddress(htonl(0x7F000002), 4800);

// The link states these cases need, short enough for a table.
constexpr auto AReset = PeerLinkStateA::Reset, ARelayed = PeerLinkStateA::LinkARelayed,
               ADirect = PeerLinkStateA::LinkADirect;
constexpr auto BReset = PeerLinkStateB::Reset, BDirect = PeerLinkStateB::LinkBDirect,
               BRelayed = PeerLinkStateB::LinkBRelayed;

// Fills in every address a route could use, each with a different value and whatever the flags
// say, so the resulting text shows which one was picked.
FriendRecord friendWith(std::uint32_t onLan, std::uint32_t direct, PeerLinkStateA a,
                        PeerLinkStateB b)
{
    FriendRecord f;
    f.UserNumber = 42;
    f.OnLan = onLan;
    f.DirectAllowed = direct;
    f.LinkStateA = a;
    f.LinkStateB = b;
    f.LanIp = htonl(0xC0A80102);
    f.LanPort = htons(35353);
    f.PeerAddr = MakeAddress(htonl(0x01020304), 40000);
    f.RelayTargetA = {htonl(0x05050505), htons(1111)};
    f.RelayTargetB = {htonl(0x06060606), htons(2222)};
    return f;
}

std::string where(const std::optional<Route>& r)
{
    if (!r)
        return "none";
    std::string s = FormatAddress(r->to);
    // Only a target whose address and port are both zero counts as no relay; either one alone is
    // still printed.
    if (r->relay.ip != 0 || r->relay.port != 0) {
        sockaddr_in relay{};
        relay.sin_addr.s_addr = r->relay.ip;
        // The port is already in network order, so its two bytes are copied as they are;
        // converting it would swap them.
        std::memcpy(&relay.sin_port, &r->relay.port, 2);
        s += " via " + FormatAddress(relay);
    }
    return s;
}

} // namespace

TEST(Routing, ChoosesLanDirectOrRelayByTheFriendsState)
{
    using T = FriendTraffic;
    struct Case {
        std::uint32_t onLan, direct;
        PeerLinkStateA a;
        PeerLinkStateB b;
        T traffic;
        const char* expected;
    };
    const Case cases[] = {
        {1, 0, ADirect, BReset, T::Established, "192.168.1.2:35353"},
        {0, 1, AReset, BDirect, T::Established, "1.2.3.4:40000"},
        {1, 1, AReset, BReset, T::Established, "none"},
        {0, 0, ARelayed, BReset, T::Established, "127.0.0.2:4800 via 5.5.5.5:1111"},
        {0, 0, AReset, BRelayed, T::Established, "127.0.0.2:4800 via 6.6.6.6:2222"},
        {0, 0, AReset, BReset, T::Established, "none"},
        {0, 0, AReset, BReset, T::KeepAliveA, "127.0.0.2:4800 via 5.5.5.5:1111"},
        {0, 0, AReset, BReset, T::KeepAliveB, "127.0.0.2:4800 via 6.6.6.6:2222"},
        {1, 0, AReset, BReset, T::KeepAliveA, "192.168.1.2:35353"},
        {0, 1, AReset, BReset, T::Notice, "none"},
        {1, 0, AReset, BReset, T::Notice, "none"},
        {0, 0, AReset, BReset, T::Notice, "127.0.0.2:4800 via 42.0.0.0:10752"},
        {0, 1, ADirect, BReset, T::Notice, "1.2.3.4:40000"},
        {0, 0, ARelayed, BReset, T::Notice, "127.0.0.2:4800 via 5.5.5.5:1111"},
    };
    for (const auto& c : cases) {
        const FriendRecord f = friendWith(c.onLan, c.direct, c.a, c.b);
        EXPECT_EQ(where(RouteToFriend(f, c.traffic, kSecondary)), c.expected)
            << "lan " << c.onLan << " direct " << c.direct << " A " << c.a << " B " << c.b
            << " traffic " << static_cast<int>(c.traffic);
    }
}

TEST(Routing, CallDatagramsGoToThePartnerOrThroughTheServer)
{
    CallPartnerRecord p;
    p.PublicIp = htonl(0x08080808);
    p.PublicPort = htons(5000);
    p.LanIp = htonl(0xC0A80109);
    p.LanPort = htons(35353);
    const sockaddr_in partnerAddr = MakeAddress(htonl(0x08080808), 5000);
    EXPECT_EQ(where(RouteCall(p, partnerAddr, kSecondary)), "127.0.0.2:4800 via 8.8.8.8:5000");
    p.DirectAllowed = 1;
    EXPECT_EQ(where(RouteCall(p, partnerAddr, kSecondary)), "8.8.8.8:5000");
    // The LAN address wins although DirectAllowed is still set from the step before.
    p.OnLan = 1;
    EXPECT_EQ(FormatAddress(PartnerAddress(p)), "192.168.1.9:35353");
}

TEST(Routing, ExpectedSourceFollowsThePath)
{
    EXPECT_EQ(FormatAddress(ExpectedSource(friendWith(1, 1, ADirect, BReset), kSecondary)),
              "192.168.1.2:35353");
    EXPECT_EQ(FormatAddress(ExpectedSource(friendWith(0, 1, ADirect, BReset), kSecondary)),
              "1.2.3.4:40000");
    // A relayed friend's datagrams arrive from the server, so the server is the expected source,
    // not the relay target 5.5.5.5.
    EXPECT_EQ(FormatAddress(ExpectedSource(friendWith(0, 0, ARelayed, BReset), kSecondary)),
              "127.0.0.2:4800");
}

} // namespace norvelo
