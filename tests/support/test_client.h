// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "client/client.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "platform/tick.h"
#include "support/ports.h"

#include <chrono>
#include <memory>
#include <string>

namespace norvelo::test {

// A whole client as the program assembles it, on a reactor thread of its own with the real
// clock, for the multi-party tests: the windows are played by the test (the client's own
// recording sink unless another is given), its files live in a folder of the test's.
class TestClient {
public:
    struct Setup {
        ServerAddresses servers;
        std::string id;
        std::string dataFolder;
        UiSink* ui = nullptr;
        // The voice path's devices; the null back end unless given.
        std::unique_ptr<AudioBackend> audio;
        // The camera; none unless given.
        std::unique_ptr<VideoCapture> capture;
        std::uint32_t bindIp = loopback();
        // 0 takes a port that was free a moment ago, known before the client binds it.
        std::uint16_t port = 0;
        bool commandLink = true;
    };

    explicit TestClient(Setup setup);
    ~TestClient() { stop(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // Until stop().
    Client& client() { return *m_client; }
    Engine& engine() { return m_client->engine(); }
    ServerLink& link() { return m_client->serverLink(); }
    PollReactor& reactor() { return m_reactor; }
    const std::string& id() const { return m_id; }
    std::u16string wideId() const { return std::u16string(m_id.begin(), m_id.end()); }

    // Runs `f` on the client's reactor thread and returns its result.
    template <typename F> auto onLoop(F&& f)
    {
        if constexpr (std::is_void_v<decltype(f())>) {
            m_reactor.invoke([&] { f(); });
        } else {
            decltype(f()) result{};
            m_reactor.invoke([&] { result = f(); });
            return result;
        }
    }

    // The client's components (codec, friend database, threads) start with it, as in the
    // program's main window. start() starts the network as the first paint does and waits
    // for the command link; it fails the test when the link does not come up. Once only.
    void start();
    // start() unless done, then logs in with the id and `password` and waits for the reply.
    void logIn(const std::string& password);
    // Creates this client's account on the server over the open command link.
    void createAccount(const std::string& password);

    // Stops the threads and takes the client down on its reactor's thread; the destructor
    // does it when the test has not.
    void stop();

    // The friend table, under EngineLock.
    void befriend(const std::string& other, bool blocked = false);
    FriendRecord view(const std::string& other);
    bool linkedTo(const std::string& other);

    // The sink in use when the setup gave none.
    RecordingUiSink ui;

private:
    std::string m_id;
    SystemClock m_clock;
    PollReactor m_reactor;
    std::unique_ptr<Client> m_client;
    bool m_started = false;
};

} // namespace norvelo::test
