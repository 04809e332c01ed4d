// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace norvelo {

// Turns text into IPv4 addresses, and opens, binds and uses a datagram socket with them. A
// descriptor has one owner at a time: a move hands it over and leaves -1 behind, which sending,
// receiving and localPort() treat as closed. Only open() explains a failure, through an Error; the
// other calls answer with false, 0 or no value.
sockaddr_in MakeAddress(std::uint32_t ipNetOrder, std::uint16_t portHostOrder)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ipNetOrder;
    a.sin_port = htons(portHostOrder);
    return a;
}

std::string FormatAddress(const sockaddr_in& addr)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(addr.sin_port));
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

std::optional<sockaddr_in> ParseHostPort(std::string_view text, std::uint16_t defaultPort)
{
    std::string host(text);
    std::uint16_t port = defaultPort;
    if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        const std::string portText = host.substr(colon + 1);
        host.resize(colon);
        char* end = nullptr;
        const long value = std::strtol(portText.c_str(), &end, 10);
        // The empty test refuses "host:" and the end test refuses "4000x". A number too long for
        // strtol comes back clamped to the limits of long, so the range test still refuses it.
        // Port 0 passes.
        if (portText.empty() || *end != '\0' || value < 0 || value > 65535)
            return std::nullopt;
        port = static_cast<std::uint16_t>(value);
    }
    if (host.empty())
        return std::nullopt;
    in_addr ip{};
    // A numeric address is finished here, without the resolver, whose look-up below can block the
    // calling thread.
    if (inet_pton(AF_INET, host.c_str(), &ip) == 1)
        return MakeAddress(ip.s_addr, port);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    // The AF_INET hint makes this cast valid, since the results then hold sockaddr_in. Only the
    // first one is used, and its address must be copied out before the list is freed.
    const auto* sin = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const sockaddr_in result = MakeAddress(sin->sin_addr.s_addr, port);
    freeaddrinfo(found);
    return result;
}

UdpSocket::~UdpSocket()
{
    close();
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far must be closed first, or overwriting m_fd would leak it.
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Result<UdpSocket> UdpSocket::open(std::uint32_t bindIpNetOrder, std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error{errno, std::string("cannot create a UDP socket: ") + std::strerror(errno)};
    // Owning the descriptor from here on lets the error returns below close it through the
    // destructor.
    UdpSocket socket(fd);
    const sockaddr_in local = MakeAddress(bindIpNetOrder, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Kept at once, because building the message may change errno.
        const int err = errno;
        if (err == EADDRINUSE)
            return Error{err, "UDP port " + std::to_string(port) +
                                  " is already in use by another program"};
        return Error{err,
                     "cannot bind UDP port " + std::to_string(port) + ": " + std::strerror(err)};
    }
    return socket;
}

std::uint16_t UdpSocket::localPort() const
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // Asking the kernel gives the real port even when open() was passed 0 and the system chose
    // one.
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return 0;
    return ntohs(local.sin_port);
}

void UdpSocket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool UdpSocket::sendTo(std::span<const std::uint8_t> data, const sockaddr_in& to) const
{
    if (m_fd < 0)
        return false;
    const ssize_t n = ::sendto(m_fd, data.data(), data.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A full send buffer also ends as false, because the socket does not block.
    return n == static_cast<ssize_t>(data.size());
}

std::optional<std::size_t> UdpSocket::receiveFrom(std::span<std::uint8_t> buffer,
                                                  sockaddr_in& from) const
{
    if (m_fd < 0)
        return std::nullopt;
    socklen_t len = sizeof from;
    const ssize_t n =
        ::recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    // No waiting datagram and a real receive error look the same to the caller. An empty datagram
    // is different: it returns 0 as a value.
    if (n < 0)
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

std::optional<std::uint32_t> LocalAddressTowards(const sockaddr_in& server)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::uint32_t> result;
    sockaddr_in target = server;
    // Connecting a UDP socket sends nothing; it only makes the kernel choose a route and a local
    // address. The port is therefore filled in just to have a non-zero one, and only in this copy.
    if (target.sin_port == 0)
        target.sin_port = htons(9);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        sockaddr_in local{};
        socklen_t len = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
            local.sin_addr.s_addr != htonl(INADDR_ANY))
            result = local.sin_addr.s_addr;
    }
    ::close(fd);
    return result;
}

} // namespace norvelo
