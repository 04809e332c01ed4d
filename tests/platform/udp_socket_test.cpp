// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <thread>
#include <vector>

namespace norvelo {

namespace {

// Kept in network byte order, as the socket functions take it. Ports are passed to them in host
// order.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// receiveFrom returns nothing when no datagram is waiting, so this polls: 500 tries with 2 ms
// between them, about one second, then nullopt.
std::optional<std::size_t> receiveWithin(const UdpSocket& s, std::span<std::uint8_t> buf,
                                         sockaddr_in& from)
{
    for (int i = 0; i < 500; ++i) {
        if (auto n = s.receiveFrom(buf, from))
            return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

} // namespace

// Port 0 lets the system choose a free port, so the test does not depend on a fixed one. The
// second open then asks for exactly the port that the first still holds.
TEST(UdpSocket, ABusyPortIsAClearError)
{
    auto first = UdpSocket::open(kLoopback, 0);
    ASSERT_TRUE(first.ok());
    const std::uint16_t port = first->localPort();
    auto second = UdpSocket::open(kLoopback, port);
    ASSERT_FALSE(second.ok());
    EXPECT_NE(second.error().message.find("already in use"), std::string::npos);
}

// Sends 9000 bytes into a buffer of 8192. The length returned is what was stored, 8192, and not
// the size of the datagram.
TEST(UdpSocket, ReceivesWithSenderAndCutsLongDatagrams)
{
    auto a = UdpSocket::open(kLoopback, 0);
    auto b = UdpSocket::open(kLoopback, 0);
    ASSERT_TRUE(a.ok() && b.ok());
    const sockaddr_in toB = MakeAddress(kLoopback, b->localPort());

    std::vector<std::uint8_t> big(9000, 0x5A);
    ASSERT_TRUE(a->sendTo(big, toB));
    std::array<std::uint8_t, 8192> buf{};
    sockaddr_in from{};
    const auto n = receiveWithin(*b, buf, from);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 8192u);
    EXPECT_EQ(ntohs(from.sin_port), a->localPort());
    // The rest of that datagram is gone; nothing else is waiting.
    EXPECT_FALSE(b->receiveFrom(buf, from));
}

// The result is in network byte order too, since it is compared with kLoopback as it is.
TEST(UdpSocket, LocalAddressTowardsLoopbackIsLoopback)
{
    const auto ip = LocalAddressTowards(MakeAddress(kLoopback, 4800));
    ASSERT_TRUE(ip);
    EXPECT_EQ(*ip, kLoopback);
}

TEST(UdpSocket, ParsesHostAndPort)
{
    const auto a = ParseHostPort("127.0.0.2:4900", 4800);
    ASSERT_TRUE(a);
    EXPECT_EQ(FormatAddress(*a), "127.0.0.2:4900");
    EXPECT_EQ(FormatAddress(*ParseHostPort("10.1.2.3", 35000)), "10.1.2.3:35000");
    EXPECT_FALSE(ParseHostPort("127.0.0.1:99999", 1));
    EXPECT_FALSE(ParseHostPort(":5", 1));
}

} // namespace norvelo
