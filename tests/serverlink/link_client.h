// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/engine.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "serverlink/server_link.h"
#include "serverlink/tcp_transport.h"

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <thread>

namespace norvelo::test {

// One client: an engine and its command link, the interface thread on a reactor of its own.
class LinkClient {
public:
    LinkClient(const ServerAddresses& servers, ServerLinkConfig linkConfig = fastReconnect())
    {
        EngineConfig c;
        c.servers = servers;
        // Port 0 lets the system pick a free UDP port, so clients on one machine do not collide.
        c.nPort = 0;
        c.bindIp = htonl(INADDR_LOOPBACK);
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        link = std::make_unique<ServerLink>(*engine, std::make_unique<TcpTransport>(reactor),
                                            std::move(linkConfig));
        // The link is in place before the loop thread starts, so no loop callback meets a
        // half-built client.
        link->install();
        reactor.start();
    }
    ~LinkClient()
    {
        // Runs on the loop thread while it still exists, so the teardown cannot overlap a callback
        // of the link or socket.
        reactor.invoke([&] {
            link.reset();
            engine->CloseUdpSocket();
        });
        reactor.stop();
    }

    static ServerLinkConfig fastReconnect()
    {
        ServerLinkConfig c;
        c.reconnectDelays = {std::chrono::milliseconds(100)};
        return c;
    }

    // Needs invoke() to return only after f has run, since f and the result are captured by
    // reference. A non-void result type must be default constructible and assignable.
    template <typename F> auto onLoop(F&& f)
    {
        using R = decltype(f());
        if constexpr (std::is_void_v<R>) {
            reactor.invoke(f);
        } else {
            R result{};
            reactor.invoke([&] { result = f(); });
            return result;
        }
    }

    // The condition runs on the calling thread, not on the loop, so it may read only what is
    // readable from there.
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look, for a condition that came true during the final sleep.
        return condition();
    }
    bool waitState(ServerLinkState s)
    {
        return waitFor([&] { return engine->serverLinkState() == s; });
    }

    // The engine is built on the clock, the sink and the reactor, so they are declared first and
    // destroyed after it.
    SystemClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ServerLink> link;
};

} // namespace norvelo::test
