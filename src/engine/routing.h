// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which address a datagram to a friend or to the call partner goes to, and what its relay
// words carry. A datagram sent over the LAN or directly carries zero relay words; one sent to
// the second server for relaying carries the target as the server sees it.

#include "engine/friend_record.h"
#include "engine/records.h"

#include <netinet/in.h>
#include <optional>

namespace norvelo {

enum class FriendTraffic {
    Established, // message pieces, files, documents: only over an established path
    Notice,      // chat notices: relayed with his number in both words when no relay is up
    KeepAliveA,  // peer keep-alives of link machine A: its own relay target, whatever the state
    KeepAliveB,
};

struct Route {
    sockaddr_in to{};
    RelayWords relay;
};

// LinkADirect or LinkBDirect: a LAN or direct path is up.
bool HasDirectPath(const FriendRecord& f);
// LinkARelayed or LinkBRelayed: a relayed path is up.
bool HasRelayPath(const FriendRecord& f);

std::optional<Route> RouteToFriend(const FriendRecord& f, FriendTraffic traffic,
                                   const sockaddr_in& secondaryServer);
Route RouteCall(const CallPartnerRecord& partner, const sockaddr_in& partnerAddr,
                const sockaddr_in& secondaryServer);

// Where a friend's traffic must come from: his LAN address on the LAN, his peer address when
// direct, the second server when relayed.
sockaddr_in ExpectedSource(const FriendRecord& f, const sockaddr_in& secondaryServer);

sockaddr_in PartnerAddress(const CallPartnerRecord& partner); // SetPartnerAddress
sockaddr_in LanAddress(const FriendRecord& f);
void UsePublicAddress(FriendRecord& f);
void UseLanAddress(FriendRecord& f);

} // namespace norvelo
