// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// IPv4 socket addresses as the devserver handles them, and their wire words.

#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>

namespace norvelo::devserver {

// "a.b.c.d:port" (the port may be 0 for an ephemeral one).
std::optional<sockaddr_in> ParseHostPort(std::string_view text);
std::string ToString(const sockaddr_in& a);

// The IP and port fields of the wire, taken from or made into a socket address.
std::uint32_t IpWord(const sockaddr_in& a);
std::uint32_t PortWord(const sockaddr_in& a);
sockaddr_in FromWords(std::uint32_t ipWord, std::uint32_t portWord);

// One number per address, for maps.
std::uint64_t EndpointKey(const sockaddr_in& a);
inline bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    return EndpointKey(a) == EndpointKey(b);
}
inline std::uint16_t HostPort(const sockaddr_in& a)
{
    return ntohs(a.sin_port);
}

} // namespace norvelo::devserver
