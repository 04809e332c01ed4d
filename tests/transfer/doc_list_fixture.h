// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An engine in virtual time whose threads are not started, logged in, with friends on the LAN:
// the tests of the list broadcast and of fetching drive its steps and receive cases by hand
// and see every datagram it sends.

#include "engine/engine.h"
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <vector>

namespace norvelo::test {

using Bytes = std::vector<std::uint8_t>;

struct SentDatagram {
    std::uint32_t to = 0; // the friend's number
    Bytes bytes;
    std::uint32_t code() const { return wire::loadU32(bytes.data()); }
};

class VirtualParty {
public:
    explicit VirtualParty(std::uint32_t number = 100)
    {
        EngineConfig c;
        c.servers = *LoadServerAddresses("127.0.0.1", "127.0.0.2");
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        engine->StartNetwork();
        EngineLockGuard guard(engine->lock());
        engine->localUser()->UserNumber = number;
        engine->localUser()->UserId = MakeUserId("me");
        engine->localUser()->NatTestState = NatTestState::Finished;
        engine->setServerLinkState(ServerLinkState::ServerLoggedIn);
    }

    // A friend on the LAN at 127.0.0.<number % 200 + 10> with link A up.
    FriendRecord& befriend(const char* id, std::uint32_t number)
    {
        EngineLockGuard guard(engine->lock());
        engine->friends().AddFriendRecord(MakeUserId(id), {});
        FriendRecord& f = *engine->friends().find(MakeUserId(id));
        f.UserNumber = number;
        f.IsFriend = 1;
        f.OnLan = 1;
        const sockaddr_in at =
            MakeAddress(inet_addr(("127.0.0." + std::to_string(number % 200 + 10)).c_str()), 4000);
        f.LanIp = at.sin_addr.s_addr;
        std::memcpy(&f.LanPort, &at.sin_port, 2);
        f.LinkStateA = PeerLinkStateA::LinkADirect;
        return f;
    }
    FriendRecord& friendOf(const char* id) { return *engine->friends().find(MakeUserId(id)); }

    // A datagram from the friend, as the dispatcher hands it on after its own checks.
    template <typename Case> void receive(const char* from, Bytes datagram, Case&& handle)
    {
        EngineLockGuard guard(engine->lock());
        std::size_t index = 0;
        engine->friends().FindFriendById(MakeUserId(from), nullptr, &index);
        FriendRecord& f = engine->friends().at(index);
        Received r{wire::loadU32(datagram.data()), datagram,
                   ExpectedSource(f, engine->secondaryServer()), index};
        handle(r);
    }

    // What a send seam of a component records.
    auto recorder()
    {
        return [this](const FriendRecord& f, std::span<std::uint8_t> d) {
            sent.push_back({f.UserNumber, Bytes(d.begin(), d.end())});
        };
    }
    std::vector<SentDatagram> take()
    {
        auto out = std::move(sent);
        sent.clear();
        return out;
    }

    FakeClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::vector<SentDatagram> sent;
};

} // namespace norvelo::test
