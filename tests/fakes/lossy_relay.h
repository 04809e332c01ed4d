// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A path between two parties on loopback that loses, duplicates and delays datagrams with a
// fixed seed, so that lossy runs repeat exactly.

#include "platform/udp_socket.h"
#include "protocol/peer_codes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <poll.h>
#include <random>
#include <thread>
#include <vector>

namespace norvelo::test {

// Carries datagrams between two loopback parties while dropping, doubling and holding back some of
// them. The sockets are bound on construction, so a test can hand each party its relay address
// first, then call start() with the parties' real addresses. One thread then reads both sockets,
// puts the surviving copies in a held list and sends each one when its time has come. Apart from
// the stop flag, that thread alone uses the shared state while it runs, which is why there is no
// lock.
inline std::uint32_t ip(const char* text)
{
    return inet_addr(text);
}

// Port 0 lets the system choose a free port. A failed bind marks the test as failed but does not
// end it; the caller then gets a default-constructed socket.
inline UdpSocket bound(const char* address)
{
    auto s = UdpSocket::open(ip(address), 0);
    EXPECT_TRUE(s.ok()) << "cannot bind " << address;
    return s.ok() ? std::move(s.value()) : UdpSocket{};
}

// Forwards between two parties: what reaches `facingA` goes on to B from `facingB` and back,
// so each party sees the other at one fixed address.
class LossyRelay {
public:
    // Each datagram is held for minDelayMs to maxDelayMs, so a spread reorders them.
    LossyRelay(std::uint32_t seed, double loss, double duplicate, int maxDelayMs,
               int minDelayMs = 0)
        : m_random(seed)
        , m_loss(loss)
        , m_duplicate(duplicate)
        , m_minDelayMs(minDelayMs)
        , m_maxDelayMs(maxDelayMs)
        , m_facingA(bound("127.0.0.21"))
        , m_facingB(bound("127.0.0.22"))
    {}
    // Joins the thread before the members go; destroying a std::thread that is still joinable
    // would end the program.
    ~LossyRelay() { stop(); }

    sockaddr_in addressFacingA() const { return at("127.0.0.21", m_facingA); }
    sockaddr_in addressFacingB() const { return at("127.0.0.22", m_facingB); }
    void start(sockaddr_in a, sockaddr_in b)
    {
        // Both addresses must be set before the thread starts, since loop() reads them without a
        // lock.
        m_a = a;
        m_b = b;
        m_thread = std::thread([this] { loop(); });
    }
    void stop()
    {
        // Datagrams still held are not sent any more. The joinable() test lets the destructor call
        // this again after an explicit stop().
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    using Bytes = std::vector<std::uint8_t>;
    using SteadyClock = std::chrono::steady_clock;
    struct Held {
        SteadyClock::time_point due;
        bool towardsB;
        Bytes data;
    };
    static sockaddr_in at(const char* address, const UdpSocket& s)
    {
        return MakeAddress(ip(address), s.localPort());
    }

    void take(const UdpSocket& s, bool towardsB)
    {
        std::array<std::uint8_t, kReceiveBufferSize> buffer{};
        sockaddr_in from{};
        while (const auto n = s.receiveFrom(buffer, from)) {
            std::uniform_real_distribution<double> chance(0, 1);
            // The draw lies in [0, 1), so a loss of 0 drops nothing and a loss of 1 drops
            // everything.
            if (chance(m_random) < m_loss)
                continue;
            const int copies = chance(m_random) < m_duplicate ? 2 : 1;
            for (int i = 0; i < copies; ++i) {
                // Each copy draws its own delay, so a duplicate can arrive well after the first
                // copy or ahead of other datagrams.
                std::uniform_int_distribution<int> delay(m_minDelayMs, m_maxDelayMs);
                m_held.push_back({SteadyClock::now() + std::chrono::milliseconds(delay(m_random)),
                                  towardsB, Bytes(buffer.begin(), buffer.begin() + *n)});
            }
        }
    }
    void loop()
    {
        while (!m_stop) {
            // The 2 ms limit keeps the loop turning without traffic, so held datagrams still leave
            // on time and a stop is noticed.
            std::array<pollfd, 2> fds{{{m_facingA.fd(), POLLIN, 0}, {m_facingB.fd(), POLLIN, 0}}};
            ::poll(fds.data(), fds.size(), 2);
            take(m_facingA, true);
            take(m_facingB, false);
            const auto now = SteadyClock::now();
            // The list is in order of arrival, not of due time, so the walk cannot end at the
            // first entry that is not yet due.
            for (auto it = m_held.begin(); it != m_held.end();) {
                if (it->due > now) {
                    ++it;
                    continue;
                }
                if (it->towardsB)
                    m_facingB.sendTo(it->data, m_b);
                else
                    m_facingA.sendTo(it->data, m_a);
                it = m_held.erase(it);
            }
        }
    }

    std::mt19937 m_random;
    double m_loss;
    double m_duplicate;
    int m_minDelayMs;
    int m_maxDelayMs;
    UdpSocket m_facingA;
    UdpSocket m_facingB;
    sockaddr_in m_a{};
    sockaddr_in m_b{};
    std::list<Held> m_held;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace norvelo::test
