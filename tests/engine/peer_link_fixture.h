// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Clients on loopback in virtual time: each an engine with its NAT test and link machines on
// an address of its own, stepped by hand. Beside them the server's UDP side (three sockets
// that a test scripts or that relay as the real server does) and, through the engines' hooks,
// the server's command side as far as the links need it.

#include "engine/engine.h"
#include "engine/nat_rules.h"
#include "engine/nat_test.h"
#include "engine/peer_links.h"
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace norvelo::test {

using Bytes = std::vector<std::uint8_t>;

// Drives several engines from a single loop with no threads of their own. A test adds parties and
// then steps the simulation: each step moves the clock, delivers queued command replies, ticks and
// pumps the engines, serves the server's sockets and pumps again. The hooks set on each engine
// only queue closures, and these later change the friend records of one or both sides, which moves
// their link states on. Engine state is touched under that engine's lock, and parties must be
// added before the steps that involve them.
inline std::uint32_t ipOf(const char* text)
{
    return inet_addr(text);
}

// Port 0 lets the system pick one. A failed bind marks the test as failed and yields an empty
// socket instead of throwing.
inline UdpSocket openSocket(const char* ip, std::uint16_t port = 0)
{
    auto s = UdpSocket::open(ipOf(ip), port);
    EXPECT_TRUE(s.ok()) << "cannot bind " << ip;
    return s.ok() ? std::move(s.value()) : UdpSocket{};
}

// Only the port is read from the socket, so the text must be the address it was bound to.
inline sockaddr_in addressOf(const UdpSocket& s, const char* ip)
{
    return MakeAddress(ipOf(ip), s.localPort());
}

// Places the two port bytes, still in network order, at the front of a zeroed word: port 35353
// gives the bytes 8A 19 00 00. This is the form port fields have in records and datagrams.
inline std::uint32_t portWordOf(const sockaddr_in& a)
{
    std::uint32_t w = 0;
    std::memcpy(&w, &a.sin_port, 2);
    return w;
}

struct Datagram {
    Bytes data;
    sockaddr_in from{};
    std::uint32_t code() const { return DatagramCode(data); }
};

// Takes everything waiting on the socket and returns once a receive yields nothing. The buffer is
// reused, so each datagram copies out just the bytes it received.
inline std::vector<Datagram> drain(const UdpSocket& s)
{
    std::vector<Datagram> out;
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    for (;;) {
        Datagram d;
        const auto n = s.receiveFrom(buffer, d.from);
        if (!n)
            return out;
        d.data.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
        out.push_back(std::move(d));
    }
}

// A free UDP port on that address, for an engine that must know its own port.
inline std::uint16_t freePort(const char* ip)
{
    // The probe closes on return, which frees the number for the engine to bind.
    UdpSocket probe = openSocket(ip);
    return probe.localPort();
}

// One client.
struct Party {
    Party(const char* ip, const ServerAddresses& servers, const Clock& clock, const char* id,
          std::uint32_t number)
        : ip(ip)
        , userId(MakeUserId(id))
    {
        EngineConfig c;
        c.servers = servers;
        c.bindIp = ipOf(ip);
        c.nPort = freePort(ip);
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        nat = std::make_unique<NatTest>(*engine);
        links = std::make_unique<PeerLinks>(*engine);
        // Both machines are installed before the network starts, so they are in place when the
        // first datagram or tick comes.
        nat->install();
        links->install();
        EXPECT_EQ(engine->StartNetwork(), 1);
        EXPECT_EQ(engine->OpenUdpSocket(), 1);
        // Read back only after the socket is open, since the bound port is known from then on.
        address = MakeAddress(ipOf(ip), engine->boundUdpPort());
        // Held to the end of the constructor, covering the writes to the own record.
        EngineLockGuard guard(engine->lock());
        me().UserNumber = number;
        me().UserId = userId;
        me().LocalIp = ipOf(ip);
        me().LocalPort = portWordOf(address);
    }
    // Closes the socket while the engine, reactor and sink all still exist.
    ~Party() { engine->CloseUdpSocket(); }

    // Takes no lock; callers that need one use LinkSim::locked or hold a guard.
    LocalUserRecord& me() { return *engine->localUser(); }
    std::uint32_t number() { return me().UserNumber; }

    // As a successful login does.
    void logIn()
    {
        engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
        NatTest::StartAfterLogin(*engine);
    }
    // Logged in with the NAT test behind it.
    void logInClassified(NatType type)
    {
        // Sets the verdict directly instead of running the test, so link tests can choose a type
        // and need not spend virtual time on it.
        engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
        EngineLockGuard guard(engine->lock());
        me().NatType = static_cast<std::uint16_t>(type);
        me().NatTestState = NatTestState::Finished;
    }
    FriendRecord& addFriend(const Party& other) { return addFriend(UserIdText(other.userId)); }
    FriendRecord& addFriend(const std::string& id)
    {
        EngineLockGuard guard(engine->lock());
        // The empty callback means the new friend is not blocked.
        engine->friends().AddFriendRecord(MakeUserId(id), {});
        return *engine->friends().find(MakeUserId(id));
    }
    FriendRecord* friendRecord(const UserIdBytes& id) { return engine->friends().find(id); }
    bool retryActive(RetryKind kind, const UserIdBytes& id)
    {
        // Without a retry table the answer is simply false.
        EngineLockGuard guard(engine->lock());
        return engine->retryTable() &&
               engine->retryTable()->find(static_cast<std::uint8_t>(kind), id).has_value();
    }

    // Runs what the socket holds and what was posted to the interface thread.
    void pump()
    {
        // Handling one event may post another, so it polls several times without waiting. The
        // fixed count also ends the loop when events keep producing new ones.
        for (int i = 0; i < 16; ++i)
            reactor.runOnce(std::chrono::milliseconds(0));
    }

    const char* ip;
    UserIdBytes userId;
    // The sink and the reactor are declared before the engine, which is built on them, so they are
    // destroyed after it.
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<NatTest> nat;
    std::unique_ptr<PeerLinks> links;
    sockaddr_in address{};
    std::vector<std::string> refreshed; // ids whose document list was refreshed
    bool frozen = false;                // neither stepped nor pumped: gone from the network
};

// Parties, the server sockets and virtual time.
class LinkSim {
public:
    LinkSim()
        : primary(openSocket("127.0.0.1"))
        , changePort(openSocket("127.0.0.1"))
        , secondary(openSocket("127.0.0.2"))
    {
        servers.primaryUdp = addressOf(primary, "127.0.0.1");
        servers.secondaryUdp = addressOf(secondary, "127.0.0.2");
        servers.commandLink = servers.primaryUdp;
    }

    // Parties are held by pointer, so the address that the hooks and queued commands capture stays
    // valid when the vector grows.
    Party& add(const char* ip, const char* id, std::uint32_t number)
    {
        parties.push_back(std::make_unique<Party>(ip, servers, clock, id, number));
        Party& p = *parties.back();
        wireCommandSide(p);
        return p;
    }

    // Where the server says a party is reached publicly, and the LAN pair its echo carried.
    struct Seen {
        sockaddr_in pub{};
        sockaddr_in lan{};
    };
    std::map<Party*, Seen> seen;
    // Starts out as the party's real address for both pairs. A test that edits the entry changes
    // what the other parties are told about this one.
    Seen& seenOf(Party& p)
    {
        auto it = seen.find(&p);
        if (it == seen.end())
            it = seen.emplace(&p, Seen{p.address, p.address}).first;
        return it->second;
    }

    // The server's UDP side: `onServerDatagram` scripts it; by default it relays.
    std::function<void(Datagram&, bool atSecondary)> onServerDatagram;

    // Use steps that reach multiples of 30 and 50: with the default 10 the F tick runs every third
    // step and the CP tick every fifth, while steps of 7 would first hit a multiple of 30 at 210.
    void step(std::uint32_t ms = 10)
    {
        clock.advance(ms);
        elapsed += ms;
        while (!commands.empty()) {
            // Taken off the queue before it runs, because a command may itself add to the queue.
            auto fn = std::move(commands.front());
            commands.pop_front();
            fn();
        }
        for (auto& p : parties) {
            if (p->frozen)
                continue;
            if (elapsed % 30 == 0)
                p->engine->FThreadTick();
            if (elapsed % 50 == 0)
                p->engine->CpThreadTick();
            p->pump();
        }
        // Comes between the two rounds of pumping, so a question sent in this step can be answered
        // and handled in the same step.
        serveUdp();
        for (auto& p : parties)
            if (!p->frozen)
                p->pump();
    }
    // Steps until the condition holds or the virtual time runs out; true when it held.
    bool runUntil(const std::function<bool()>& condition, std::uint32_t maxMs)
    {
        // The condition is checked before each step and once more at the end, so one met by the
        // very last step still counts. The limit is rounded up to whole steps: 25 ms runs for 30.
        const std::uint32_t end = elapsed + maxMs;
        while (elapsed < end) {
            if (condition())
                return true;
            step();
        }
        return condition();
    }
    void run(std::uint32_t ms)
    {
        runUntil([] { return false; }, ms);
    }

    // The plain auto return type drops references, so a record returned from the function is
    // copied while the lock is still held.
    template <typename Fn> static auto locked(Party& p, Fn fn)
    {
        EngineLockGuard guard(p.engine->lock());
        return fn();
    }

    // Declared first and so destroyed last, because every engine keeps using it; likewise the
    // queued commands go before the parties they point to.
    FakeClock clock;
    ServerAddresses servers;
    UdpSocket primary;
    UdpSocket changePort;
    UdpSocket secondary;
    std::vector<std::unique_ptr<Party>> parties;
    std::uint32_t elapsed = 0;
    std::deque<std::function<void()>> commands;        // command-link traffic, delivered next step
    std::map<std::uint32_t, sockaddr_in> relayAddress; // by user number, as S saw it
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> pendingRelay; // (asker, friend)
    int relaySetups = 0;

private:
    // Gives null for an unknown id. The hooks then drop the request, which to the asker looks like
    // a server that never replies.
    Party* byId(const UserIdBytes& id)
    {
        for (auto& p : parties)
            if (SameUserId(p->userId, id))
                return p.get();
        return nullptr;
    }
    Party* byNumber(std::uint32_t number)
    {
        for (auto& p : parties)
            if (p->number() == number)
                return p.get();
        return nullptr;
    }

    // What the friend-info reply and the pushes put into the asker's record.
    void takeInfo(FriendRecord& f, Party& other)
    {
        const Seen& s = seenOf(other);
        f.UserNumber = other.number();
        f.PublicIp = s.pub.sin_addr.s_addr;
        f.PublicPort = portWordOf(s.pub);
        f.LanIp = s.lan.sin_addr.s_addr;
        f.LanPort = portWordOf(s.lan);
        UsePublicAddress(f);
    }

    void wireCommandSide(Party& p)
    {
        Party* self = &p;
        EngineHooks& h = p.engine->hooks;
        h.RefreshFriendDocList = [self](const UserIdBytes& id) {
            // Fails if the engine calls this hook while holding its own lock.
            self->engine->lock().assertNotHeld();
            self->refreshed.push_back(UserIdText(id));
        };
        // The request is queued, not answered in place, because the closure takes the engine's
        // lock itself and runs from step(). The id is copied, since the reference may be gone by
        // then.
        h.RequestFriendInfo = [this, self](const UserIdBytes& id) {
            commands.push_back([this, self, id] {
                Party* other = byId(id);
                if (!other || other->frozen)
                    return;
                locked(*self, [&] {
                    if (FriendRecord* f = self->friendRecord(id)) {
                        takeInfo(*f, *other);
                        // The addresses are updated in any case, but the state moves only if the
                        // asker is still waiting; a late reply must not pull a link back to an
                        // earlier stage.
                        if (f->LinkStateA == PeerLinkStateA::WaitFriendInfo)
                            f->LinkStateA = PeerLinkStateA::AskNatType;
                    }
                });
            });
        };
        h.QueryFriendNatType = [this, self](std::uint32_t number) {
            commands.push_back([this, self, number] {
                Party* other = byNumber(number);
                if (!other || other->frozen)
                    return;
                // The friend's type is read under his lock and that lock released before the
                // asker's is taken, so two engine locks are never held together.
                const auto his = locked(*other, [&] {
                    return other->me().NatTestState == NatTestState::Finished
                               ? std::optional<std::uint16_t>(other->me().NatType)
                               : std::nullopt;
                });
                // A friend whose NAT test has not finished gives no answer at all, rather than a
                // type of 0.
                if (!his)
                    return;
                locked(*self, [&] {
                    FriendRecord* f = self->engine->friends().findByNumber(number);
                    if (f && f->LinkStateA == PeerLinkStateA::WaitNatType) {
                        f->NatType = static_cast<std::uint8_t>(*his);
                        // Own type first, then the friend's: symmetric (5) against open (3) gives
                        // 1, against port restricted (7) gives 0.
                        f->DirectAllowed = DirectAllowedRule(self->me().NatType, *his);
                        f->LinkStateA = PeerLinkStateA::ProbeLan;
                    }
                });
            });
        };
        // Acts on both sides. The asker goes on in state A if still waiting, while the friend,
        // provided he has a record of the asker, is told to start in state B whatever it was
        // before. Both learn the other's current addresses.
        h.RequestDirectConnect = [this, self](const UserIdBytes& id) {
            commands.push_back([this, self, id] {
                Party* other = byId(id);
                if (!other || other->frozen)
                    return;
                locked(*self, [&] {
                    if (FriendRecord* f = self->friendRecord(id)) {
                        takeInfo(*f, *other);
                        if (f->LinkStateA == PeerLinkStateA::WaitDirectConnect)
                            f->LinkStateA = PeerLinkStateA::StartProbing;
                    }
                });
                locked(*other, [&] {
                    if (FriendRecord* f = other->friendRecord(self->userId)) {
                        takeInfo(*f, *self);
                        f->LinkStateB = PeerLinkStateB::StartProbing;
                    }
                });
            });
        };
        h.RequestRelayConnect = [this, self](const UserIdBytes& id) {
            commands.push_back([this, self, id] {
                Party* other = byId(id);
                if (!other || other->frozen)
                    return;
                // Noted before the friend is told, so that his relay set-up finds the entry when
                // it reaches relay().
                pendingRelay[{self->number(), other->number()}] = true;
                locked(*other, [&] {
                    if (FriendRecord* f = other->friendRecord(self->userId)) {
                        takeInfo(*f, *self);
                        f->LinkStateB = PeerLinkStateB::RelayRequested;
                    }
                });
            });
        };
    }

    void serveUdp()
    {
        // With a script installed every datagram goes to it. Without one, those to the primary are
        // read and dropped, so no address echo is answered by default.
        for (bool atSecondary : {false, true}) {
            for (Datagram& d : drain(atSecondary ? secondary : primary)) {
                if (onServerDatagram)
                    onServerDatagram(d, atSecondary);
                else if (atSecondary)
                    relay(d);
            }
        }
    }

    // The second address: relay set-up and relaying with the relay words rewritten to the
    // sender as this address sees him.
    void relay(const Datagram& d)
    {
        const wire::Reader r(d.data);
        if (d.code() == static_cast<std::uint32_t>(MsgCode::RelaySetup) && d.data.size() >= 12) {
            ++relaySetups;
            const std::uint32_t own = r.u32(4);
            const std::uint32_t friendNumber = r.u32(8);
            relayAddress[own] = d.from;
            // Returned to every sender as the acknowledgement, before it is known whether anyone
            // waits for him.
            secondary.sendTo(d.data, d.from);
            // The key is turned round because the sender is now the friend who was asked. If 1001
            // asked for 1002, the entry is (1001, 1002), and the set-up from 1002 naming 1001
            // finds it. The set-up from 1001 itself looks up (1002, 1001), finds false and ends
            // here.
            if (!pendingRelay[{friendNumber, own}])
                return;
            // The sender's address is copied, as the datagram is gone when the command runs.
            commands.push_back([this, friendNumber, own, from = d.from] {
                Party* asker = byNumber(friendNumber);
                if (!asker)
                    return;
                locked(*asker, [&] {
                    FriendRecord* f = asker->engine->friends().findByNumber(own);
                    // The entry stays set, so a repeated set-up queues this again; the state check
                    // makes the repeat harmless.
                    if (f && f->LinkStateA == PeerLinkStateA::WaitRelayReady) {
                        f->RelayTargetA = RelayWords{from.sin_addr.s_addr, portWordOf(from)};
                        f->LinkStateA = PeerLinkStateA::RelayReady;
                    }
                });
            });
            return;
        }
        // Anything shorter cannot hold the code and the two relay words.
        if (d.data.size() < 12)
            return;
        const sockaddr_in to = MakeAddress(r.raw32(4), 0);
        sockaddr_in target = to;
        // The port bytes are copied as they are, being in network order already.
        std::memcpy(&target.sin_port, d.data.data() + 8, 2);
        if (target.sin_addr.s_addr == 0)
            return;
        Bytes out = d.data;
        // On the way in these words name the receiver, on the way out the sender. If A sends with
        // B's address in them, B receives A's there and can answer along the same path.
        wire::storeRaw32(out.data() + 4, d.from.sin_addr.s_addr);
        wire::storeRaw32(out.data() + 8, portWordOf(d.from));
        secondary.sendTo(out, target);
    }
};

} // namespace norvelo::test
