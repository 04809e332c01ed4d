// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/call_route.h"

#include "protocol/wire.h"

namespace norvelo {

// Picks the direct or relayed path once and uses it for both the words at bytes 4 to 11 and the
// returned address, which even a short datagram gets.
sockaddr_in routeCallDatagram(const CallRoute& route, std::span<std::uint8_t> datagram)
{
    const bool direct = route.directAllowed || route.onLan;
    if (datagram.size() >= 12) {
        wire::storeRaw32(datagram.data() + 4, direct ? 0 : route.publicIp);
        wire::storeRaw32(datagram.data() + 8, direct ? 0 : route.publicPort);
    }
    return direct ? route.partnerAddr : route.secondaryServer;
}

} // namespace norvelo
