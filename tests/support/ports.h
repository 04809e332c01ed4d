// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

struct sockaddr_in;

namespace norvelo::test {

// An IPv4 address of the form "a.b.c.d" in network byte order.
std::uint32_t ipv4(const std::string& dotted);
inline std::uint32_t loopback()
{
    return ipv4("127.0.0.1");
}

// A UDP port free on `ip` (network order) a moment ago: for a client whose bound port must be
// known before it starts (the NAT test's expectations). 0 when none could be found.
std::uint16_t freeUdpPort(std::uint32_t ip = loopback());

} // namespace norvelo::test
