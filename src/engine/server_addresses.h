// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <netinet/in.h>
#include <optional>
#include <string>

namespace norvelo {

inline constexpr std::uint16_t kCommandLinkPort = 35000;
inline constexpr std::uint16_t kServerUdpPort = 4800;

// The server's two addresses. The first carries the command link (TCP) and the address echo;
// the second takes the NAT tests, the relay set-up and every relayed datagram.
struct ServerAddresses {
    sockaddr_in commandLink{};  // first address, TCP
    sockaddr_in primaryUdp{};   // first address, UDP
    sockaddr_in secondaryUdp{}; // second address, UDP
};

// Compiled-in defaults, overridden by NORVELO_SERVER1 (host[:port], the port being the command
// link's) and NORVELO_SERVER2 (host[:port], the port being its UDP port). Nothing when a
// setting cannot be read; `error` then says which.
std::optional<ServerAddresses> LoadServerAddresses(const char* server1, const char* server2,
                                                   std::string* error = nullptr);
std::optional<ServerAddresses> LoadServerAddressesFromEnvironment(std::string* error = nullptr);

} // namespace norvelo
