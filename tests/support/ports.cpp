// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ports.h"

#include "platform/udp_socket.h"

#include <arpa/inet.h>

namespace norvelo::test {

// Supplies IPv4 addresses and free UDP ports to the tests; text that is no address gives 0.
std::uint32_t ipv4(const std::string& dotted)
{
    in_addr a{};
    return ::inet_pton(AF_INET, dotted.c_str(), &a) == 1 ? a.s_addr : 0;
}

std::uint16_t freeUdpPort(std::uint32_t ip)
{
    // Port 0 makes the system pick one.
    auto s = UdpSocket::open(ip, 0);
    return s.ok() ? s.value().localPort() : 0;
}

} // namespace norvelo::test
