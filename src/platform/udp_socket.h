// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace norvelo {

// IPv4 socket address with helpers; address and port are kept in network order.
sockaddr_in MakeAddress(std::uint32_t ipNetOrder, std::uint16_t portHostOrder);
std::string FormatAddress(const sockaddr_in& addr);
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b); // address and port
// "a.b.c.d" or "a.b.c.d:port" (a host name is resolved); defaultPort when none is given.
std::optional<sockaddr_in> ParseHostPort(std::string_view text, std::uint16_t defaultPort);

// The one non-blocking UDP socket. Receiving happens on one thread; sending from any thread is
// safe. No SO_REUSEADDR: on Linux it would let a second client on the same port silently take
// this one's traffic, so a busy port is reported instead.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(UdpSocket&& other) noexcept;
    UdpSocket& operator=(UdpSocket&& other) noexcept;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    static Result<UdpSocket> open(std::uint32_t bindIpNetOrder, std::uint16_t port);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    std::uint16_t localPort() const; // host order
    void close();

    bool sendTo(std::span<const std::uint8_t> data, const sockaddr_in& to) const;
    // One datagram into buffer; a longer datagram is cut to the buffer's size. Returns the
    // number of bytes stored, or nothing when no datagram is waiting.
    std::optional<std::size_t> receiveFrom(std::span<std::uint8_t> buffer, sockaddr_in& from) const;

private:
    explicit UdpSocket(int fd)
        : m_fd(fd)
    {}
    int m_fd = -1;
};

// The address this host uses towards `server`: the local end of a UDP socket connected to it.
// Unlike a look-up of the host's own name it yields the interface address, not 127.0.1.1.
std::optional<std::uint32_t> LocalAddressTowards(const sockaddr_in& server);

} // namespace norvelo
