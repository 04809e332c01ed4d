// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/net_address.h"

#include "protocol/wire.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>

namespace norvelo::devserver {

// Converts IPv4 socket addresses to and from text, wire words and map keys. The wire words keep
// the network byte order of the socket address, so FromWords can undo IpWord and PortWord, while
// keys and printed ports use host order. Parsing takes dotted numeric hosts only, not names.
std::optional<sockaddr_in> ParseHostPort(std::string_view text)
{
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= text.size())
        return std::nullopt;
    const std::string host(text.substr(0, colon));
    const std::string_view portText = text.substr(colon + 1);
    unsigned port = 0;
    const char* last = portText.data() + portText.size();
    const auto [end, ec] = std::from_chars(portText.data(), last, port);
    // from_chars stops at the first character that is no digit: "80x" reads as 80, and end != last
    // refuses it.
    if (ec != std::errc{} || end != last || port > 65535)
        return std::nullopt;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
        return std::nullopt;
    return a;
}

std::string ToString(const sockaddr_in& a)
{
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(ntohs(a.sin_port));
}

std::uint32_t IpWord(const sockaddr_in& a)
{
    return a.sin_addr.s_addr;
}

std::uint32_t PortWord(const sockaddr_in& a)
{
    // The port's two bytes go first and the rest stay zero: 4800 (0x12C0) gives 12 C0 00 00.
    std::uint8_t b[4] = {};
    std::memcpy(b, &a.sin_port, 2);
    return wire::loadRaw32(b);
}

sockaddr_in FromWords(std::uint32_t ipWord, std::uint32_t portWord)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ipWord;
    std::uint8_t b[4];
    wire::storeRaw32(b, portWord);
    std::memcpy(&a.sin_port, b, 2);
    return a;
}

std::uint64_t EndpointKey(const sockaddr_in& a)
{
    return (static_cast<std::uint64_t>(ntohl(a.sin_addr.s_addr)) << 16) | ntohs(a.sin_port);
}

} // namespace norvelo::devserver
