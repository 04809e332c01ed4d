// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A devserver on free loopback ports inside the test process, and a small client that speaks
// its command link and UDP side. Every wait is bounded.

#include "devserver/dev_server.h"
#include "protocol/frame_codec.h"
#include "protocol/server_commands.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace norvelo::devserver::testing {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

DevServerConfig TestConfig();

class ServerRunner {
public:
    explicit ServerRunner(DevServerConfig config = TestConfig());
    ~ServerRunner();
    BoundPorts ports() const { return m_server.ports(); }
    sockaddr_in tcp() const;
    sockaddr_in udpFirst() const;
    sockaddr_in udpSecond() const;

private:
    // The addresses the server was told to bind; the ports come from ports().
    sockaddr_in m_tcp, m_udpFirst, m_udpSecond;
    DevServer m_server;
    std::thread m_thread;
};

sockaddr_in Loopback(const char* ip, std::uint16_t port);

class TestConnection {
public:
    explicit TestConnection(const sockaddr_in& server);
    ~TestConnection();
    bool connected() const { return m_fd >= 0; }

    void sendRaw(const Bytes& bytes);
    void sendFrame(std::uint16_t command, const Bytes& body);
    template <typename T> void send(const T& message)
    {
        sendFrame(ToWord(T::kCommand), Encode(message));
    }
    // The next frame of the given command, skipping others; nothing on time-out or close.
    std::optional<Frame> waitFor(std::uint16_t command, std::chrono::milliseconds timeout = 5000ms);
    std::optional<Frame> waitFor(ServerCommand c, std::chrono::milliseconds timeout = 5000ms)
    {
        return waitFor(ToWord(c), timeout);
    }
    // True once the server has closed the connection.
    bool waitClosed(std::chrono::milliseconds timeout = 5000ms);

private:
    bool readSome(std::chrono::milliseconds timeout);

    int m_fd = -1;
    bool m_closed = false;
    FrameDecoder m_decoder;
    std::vector<Frame> m_backlog;
};

class TestUdp {
public:
    explicit TestUdp(const char* ip = "127.0.0.1");
    ~TestUdp();
    sockaddr_in address() const { return m_address; }
    std::uint16_t port() const { return ntohs(m_address.sin_port); }
    void sendTo(const sockaddr_in& to, const Bytes& d);
    struct Datagram {
        Bytes data;
        sockaddr_in from{};
    };
    std::optional<Datagram> receive(std::chrono::milliseconds timeout = 3000ms);

private:
    int m_fd = -1;
    sockaddr_in m_address{};
};

// An account on the server, logged in on its own connection, with its UDP address known to
// the server through an answered address echo.
struct TestUser {
    std::string id;
    std::uint32_t number = 0;
    std::unique_ptr<TestConnection> link;
    std::unique_ptr<TestUdp> udp;
};

CreateAccountRequest AccountRequest(const std::string& id, const std::string& password);
LoginRequest Login(const std::string& id, const std::string& password);
UserIdBytes IdField(const std::string& id);
Bytes AddressEcho(std::uint32_t number, const std::string& id, const sockaddr_in& local);

// Creates the account (when asked) and logs in; number 0 when that failed.
TestUser LogInUser(ServerRunner& server, const std::string& id, bool create = true);

} // namespace norvelo::devserver::testing
