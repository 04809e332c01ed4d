// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/engine.h"
#include "engine/reliable_messages.h"
#include "engine/user_id.h"
#include "platform/poll_reactor.h"
#include "platform/tick.h"
#include "platform/udp_socket.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <memory>

namespace norvelo::test {

// An engine with its threads and reliable messages running, its UDP socket bound on a loopback
// address of its own, and logged in as far as the engine can tell (there is no server): for
// tests and benchmarks of what travels between two engines, whose friend links are put up by
// hand. `Sink` is the interface thread's stand-in.
template <typename Sink> struct LoopbackParty {
    LoopbackParty(const char* address, const char* id, std::uint32_t userNumber)
        : userId(MakeUserId(id))
        , number(userNumber)
    {
        EngineConfig c;
        c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
        c.bindIp = inet_addr(address);
        c.nPort = 0;
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        messages = std::make_unique<ReliableMessages>(*engine);
        messages->install();
        started = engine->StartNetwork() == 1;
        reactor.start();
        reactor.invoke([&] { started = engine->OpenUdpSocket() == 1 && started; });
        at = MakeAddress(inet_addr(address), engine->boundUdpPort());
        EngineLockGuard guard(engine->lock());
        engine->localUser()->UserNumber = number;
        engine->localUser()->UserId = userId;
        engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    }
    ~LoopbackParty()
    {
        engine->StopEngineThreads();
        reactor.invoke([&] { engine->CloseUdpSocket(); });
        reactor.stop();
    }
    LoopbackParty(const LoopbackParty&) = delete;
    LoopbackParty& operator=(const LoopbackParty&) = delete;

    // `other` becomes a friend linked directly, seen on the LAN at `seenAt`.
    void befriend(const LoopbackParty& other, const sockaddr_in& seenAt)
    {
        EngineLockGuard guard(engine->lock());
        engine->friends().AddFriendRecord(other.userId, {});
        FriendRecord& f = *engine->friends().find(other.userId);
        f.UserNumber = other.number;
        f.OnLan = 1;
        f.LanIp = seenAt.sin_addr.s_addr;
        std::memcpy(&f.LanPort, &seenAt.sin_port, 2);
        f.LinkStateA = PeerLinkStateA::LinkADirect;
    }
    void befriend(const LoopbackParty& other) { befriend(other, other.at); }
    // A call with `other` is in its talking state, as far as this engine knows.
    void talkTo(const LoopbackParty& other)
    {
        EngineLockGuard guard(engine->lock());
        engine->callPartner()->UserNumber = other.number;
        engine->callPartner()->UserId = other.userId;
        engine->localUser()->CallState = CallState::CallTalking;
    }

    UserIdBytes userId;
    std::uint32_t number;
    sockaddr_in at{};
    // Whether the network and the socket came up.
    bool started = false;
    SystemClock clock;
    Sink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ReliableMessages> messages;
};

} // namespace norvelo::test
