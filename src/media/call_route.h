// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The routing rule of call datagrams (call control, voice, video): straight to the partner
// when the direct path is allowed or he is on the LAN, otherwise through the second server,
// which reads the final target from the relay words.

#include <netinet/in.h>

#include <cstdint>
#include <span>

namespace norvelo {

struct CallRoute {
    bool directAllowed = false;
    bool onLan = false;
    sockaddr_in partnerAddr{};     // the partner's LAN or public address
    std::uint32_t publicIp = 0;    // the partner's public IP word, network order
    std::uint32_t publicPort = 0;  // the partner's public port word
    sockaddr_in secondaryServer{}; // the second server's UDP address
};

// Writes the relay words of `datagram` (zero on a direct path) and returns its destination.
// A datagram shorter than its header is left alone.
sockaddr_in routeCallDatagram(const CallRoute& route, std::span<std::uint8_t> datagram);

} // namespace norvelo
