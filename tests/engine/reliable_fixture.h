// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Parties for the reliable channels in virtual time: engines whose threads are not started,
// each with its channels installed over a simulated network that can lose, duplicate and
// reorder datagrams with a fixed seed. A test moves the clock and runs the CP thread's ticks
// by hand.

#include "engine/engine.h"
#include "engine/reliable_messages.h"
#include "engine/reliable_wire.h"
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace norvelo::test {

using Bytes = std::vector<std::uint8_t>;

// Lets engines exchange reliable-channel datagrams inside the test process. Each SimParty is the
// transport of its own ReliableMessages; what it sends goes into a shared SimNet, which drops,
// doubles or delays copies and hands the due ones to the receiver's onDatagram when a test calls
// deliver(). Parties are found by address and port, so each attaches itself when constructed, and
// befriend() writes the friend record that sendToFriend routes by. SimNet counts its own ticks,
// one for each deliver(), apart from the test's Clock.
struct NetFaults {
    // A probability from 0 to 1, rolled once for the whole send. Only a datagram that survives is
    // rolled for a second copy, so a duplicate never rescues a lost one.
    double loss = 0;
    double duplicate = 0;
    std::uint32_t maxDelayTicks = 0; // each copy is held back 0..max ticks: reordering
};

// Declared ahead because SimParty holds a reference to it, while SimNet::deliver needs SimParty
// complete. The SimParty bodies that use the network therefore follow both types.
class SimNet;

// One client: an engine, logged in, with its channels sending into the simulated network.
struct SimParty : MessageTransport {
    SimParty(SimNet& net, const Clock& clock, const char* id, std::uint32_t number,
             sockaddr_in address);

    bool sendToFriend(const FriendRecord& f, std::span<std::uint8_t> datagram) override;

    LocalUserRecord& me() { return *engine->localUser(); }
    FriendRecord& befriend(const SimParty& other)
    {
        return befriend(other.userId, other.number, other.address);
    }
    // A friend on the LAN at that address with link A up.
    FriendRecord& befriend(const UserIdBytes& id, std::uint32_t number, sockaddr_in at);
    std::vector<Bytes> delivered(UiMsg msg) const
    {
        std::vector<Bytes> out;
        for (const auto& m : ui.of(msg))
            out.push_back(m.payload);
        return out;
    }

    SimNet& net;
    UserIdBytes userId;
    std::uint32_t number;
    sockaddr_in address;
    RecordingUiSink ui;
    PollReactor reactor;
    // Built with reactor and ui, and messages is built with it, so the declaration order matters:
    // members are destroyed in reverse, messages first, then the engine, then what it was given.
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ReliableMessages> messages;
    std::vector<Bytes> sent; // everything this party put on the network
};

class SimNet {
public:
    explicit SimNet(std::uint32_t seed = 20240611)
        : m_random(seed)
    {}

    // Keeps a bare pointer, so the party must not move and must outlive later deliver() calls. A
    // second party with the same address and port replaces the first.
    void attach(SimParty& p) { m_parties[key(p.address)] = &p; }
    NetFaults faults;

    void send(const sockaddr_in& from, const sockaddr_in& to, Bytes data)
    {
        std::uniform_real_distribution<double> chance(0, 1);
        if (chance(m_random) < faults.loss)
            return;
        const int copies = chance(m_random) < faults.duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            std::uniform_int_distribution<std::uint32_t> delay(0, faults.maxDelayTicks);
            // Each copy draws its own delay. With a maximum of 6, a datagram sent at tick 10 is
            // due at 10 to 16, so one sent at tick 11 with no delay can overtake it.
            m_inFlight.push_back({m_tick + delay(m_random), from, to, data});
        }
    }
    // Hands every datagram that is due to its receiver.
    void deliver()
    {
        // Due datagrams are taken out before any is handed over, because onDatagram may send a
        // reply and send() appends to m_inFlight, which would invalidate the iterators. Such a
        // reply waits for the next deliver() even with no delay.
        std::vector<Flight> due;
        for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
            if (it->at <= m_tick) {
                due.push_back(std::move(*it));
                it = m_inFlight.erase(it);
            } else {
                ++it;
            }
        }
        for (const Flight& f : due) {
            const auto party = m_parties.find(key(f.to));
            if (party != m_parties.end())
                party->second->messages->onDatagram(f.data, f.from);
        }
        ++m_tick;
    }

private:
    struct Flight {
        std::uint64_t at;
        sockaddr_in from;
        sockaddr_in to;
        Bytes data;
    };
    // Address and port stay in network byte order, which is enough for telling parties apart. The
    // port fills the low 16 bits and the address the 32 above, so different pairs never share a
    // key.
    static std::uint64_t key(const sockaddr_in& a)
    {
        return (static_cast<std::uint64_t>(a.sin_addr.s_addr) << 16) | a.sin_port;
    }

    // One generator serves all parties, so a run repeats only if the sends come in the same order;
    // one extra send shifts the later rolls.
    std::mt19937 m_random;
    std::uint64_t m_tick = 0;
    std::deque<Flight> m_inFlight;
    std::map<std::uint64_t, SimParty*> m_parties;
};

inline SimParty::SimParty(SimNet& n, const Clock& clock, const char* id, std::uint32_t num,
                          sockaddr_in addr)
    : net(n)
    , userId(MakeUserId(id))
    , number(num)
    , address(addr)
{
    EngineConfig c;
    c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
    engine = std::make_unique<Engine>(c, reactor, ui, clock);
    messages = std::make_unique<ReliableMessages>(*engine, this);
    messages->install();
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function, which
    // googletest does not allow in a constructor.
    EXPECT_EQ(engine->StartNetwork(), 1);
    EngineLockGuard guard(engine->lock());
    me().UserNumber = number;
    me().UserId = userId;
    engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    net.attach(*this);
}

inline FriendRecord& SimParty::befriend(const UserIdBytes& id, std::uint32_t num, sockaddr_in at)
{
    EngineLockGuard guard(engine->lock());
    engine->friends().AddFriendRecord(id, {});
    FriendRecord& f = *engine->friends().find(id);
    f.UserNumber = num;
    f.OnLan = 1;
    f.LanIp = at.sin_addr.s_addr;
    f.LanPort = 0;
    // The two bytes are copied unchanged, so the port keeps network byte order as the address
    // does. The field is cleared first because the copy sets two bytes only.
    std::memcpy(&f.LanPort, &at.sin_port, 2);
    f.LinkStateA = PeerLinkStateA::LinkADirect;
    return f;
}

inline bool SimParty::sendToFriend(const FriendRecord& f, std::span<std::uint8_t> datagram)
{
    const auto route = RouteToFriend(f, FriendTraffic::Established, engine->secondaryServer());
    if (!route)
        return false;
    // Recorded before the faults are rolled: a lost datagram is listed too, and a duplicated one
    // is listed once.
    sent.emplace_back(datagram.begin(), datagram.end());
    net.send(address, route->to, Bytes(datagram.begin(), datagram.end()));
    return true;
}

// Parties made here share one port, so they need different IP addresses to be told apart.
inline sockaddr_in simAddress(const char* ip)
{
    return MakeAddress(inet_addr(ip), 35353);
}

// The step of 7 repeats every 256 bytes, so i >> 9 adds 1 for each further 512 bytes to make
// equal-sized blocks differ. With seed 1, byte 0 is 1 and byte 512 is 2, which exposes swapped
// blocks.
inline Bytes patterned(std::size_t length, std::uint8_t seed)
{
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return b;
}

} // namespace norvelo::test
