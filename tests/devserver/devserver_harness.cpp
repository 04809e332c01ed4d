// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver_harness.h"

#include "devserver/net_address.h"
#include "protocol/peer_datagrams.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvelo::devserver::testing {

// Runs a devserver on a background thread inside the test process and talks to it as a client
// would. ServerRunner starts the server and pairs each configured address with the port it really
// got; TestConnection and TestUdp then send and receive with time limits. Frames read while
// waiting for a different command stay in a backlog, so replies can be collected in another order
// than they came. LogInUser chains the pieces: create the account, log in, then echo the UDP
// address using the number from the login reply.
DevServerConfig TestConfig()
{
    DevServerConfig c = DevServerConfig::defaults("");
    c.tcp = Loopback("127.0.0.1", 0);
    c.udpFirst = Loopback("127.0.0.1", 0);
    c.udpSecond = Loopback("127.0.0.2", 0);
    c.udpChangePort = Loopback("127.0.0.1", 0);
    c.udpChangeAddr = Loopback("127.0.0.3", 0);
    c.database = ":memory:";
    c.hashStrength = HashStrength::Light;
    return c;
}

sockaddr_in Loopback(const char* ip, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// The address copies are taken before config is moved into m_server, which holds because the
// members are declared in that order. start() runs here and run() on the thread, so a failed start
// is reported at once and leaves no thread to join.
ServerRunner::ServerRunner(DevServerConfig config)
    : m_tcp(config.tcp)
    , m_udpFirst(config.udpFirst)
    , m_udpSecond(config.udpSecond)
    , m_server(std::move(config))
{
    std::string error;
    const bool started = m_server.start(error);
    EXPECT_TRUE(started) << error;
    if (started)
        m_thread = std::thread([this] { m_server.run(); });
}

ServerRunner::~ServerRunner()
{
    // run() has to return before join() can, so the stop request comes first.
    m_server.stop();
    if (m_thread.joinable())
        m_thread.join();
}

namespace {
sockaddr_in withPort(sockaddr_in a, std::uint16_t port)
{
    a.sin_port = htons(port);
    return a;
}
} // namespace

sockaddr_in ServerRunner::tcp() const
{
    return withPort(m_tcp, ports().tcp);
}
sockaddr_in ServerRunner::udpFirst() const
{
    return withPort(m_udpFirst, ports().udpFirst);
}
sockaddr_in ServerRunner::udpSecond() const
{
    return withPort(m_udpSecond, ports().udpSecond);
}

TestConnection::TestConnection(const sockaddr_in& server)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed connect leaves m_fd at -1, which connected() reports and the destructor skips.
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

TestConnection::~TestConnection()
{
    if (m_fd >= 0)
        close(m_fd);
}

void TestConnection::sendRaw(const Bytes& bytes)
{
    // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
    // SIGPIPE that would end the whole test process.
    ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

void TestConnection::sendFrame(std::uint16_t command, const Bytes& body)
{
    auto f = EncodeFrame(command, body);
    ASSERT_TRUE(f.has_value());
    sendRaw(*f);
}

// Does one poll and one recv. True means bytes arrived, not that a frame is complete: the decoder
// holds a partial frame until later bytes finish it, and one read may also yield several frames.
bool TestConnection::readSome(std::chrono::milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return false;
    std::uint8_t buf[65536];
    const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    // Zero is an orderly close and a negative value an error such as a reset; both end the
    // connection for the waiting methods.
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_decoder.feed(std::span(buf, static_cast<std::size_t>(n)));
    while (auto f = m_decoder.next())
        m_backlog.push_back(std::move(*f));
    return true;
}

std::optional<Frame> TestConnection::waitFor(std::uint16_t command,
                                             std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The backlog is searched before the closed flag and the deadline are checked, so a frame
        // that arrived just ahead of a close is still returned.
        for (auto it = m_backlog.begin(); it != m_backlog.end(); ++it)
            if (it->command == command) {
                Frame f = std::move(*it);
                m_backlog.erase(it);
                return f;
            }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_closed || left.count() <= 0)
            return std::nullopt;
        readSome(left);
    }
}

// Reads until the peer closes; frames that arrive meanwhile go to the backlog and can still be
// fetched with waitFor.
bool TestConnection::waitClosed(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_closed && std::chrono::steady_clock::now() < deadline)
        readSome(std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()));
    return m_closed;
}

TestUdp::TestUdp(const char* ip)
{
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_address = Loopback(ip, 0);
    bind(m_fd, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address);
    socklen_t len = sizeof m_address;
    // Binding to port 0 lets the kernel choose, so the address is read back to learn the real
    // port.
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_address), &len);
}

TestUdp::~TestUdp()
{
    close(m_fd);
}

void TestUdp::sendTo(const sockaddr_in& to, const Bytes& d)
{
    sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

std::optional<TestUdp::Datagram> TestUdp::receive(std::chrono::milliseconds timeout)
{
    pollfd p{m_fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    Datagram d;
    d.data.resize(8192);
    socklen_t len = sizeof d.from;
    const ssize_t n =
        recvfrom(m_fd, d.data.data(), d.data.size(), 0, reinterpret_cast<sockaddr*>(&d.from), &len);
    if (n < 0)
        return std::nullopt;
    // Zero bytes is a valid empty datagram, so only a negative count is treated as failure.
    d.data.resize(static_cast<std::size_t>(n));
    return d;
}

// Shorter ids are padded with zeros and longer ones cut to the field; an id that fills it has no
// terminator.
UserIdBytes IdField(const std::string& id)
{
    UserIdBytes f{};
    std::copy_n(id.begin(), std::min<std::size_t>(id.size(), f.size()), f.begin());
    return f;
}

CreateAccountRequest AccountRequest(const std::string& id, const std::string& password)
{
    CreateAccountRequest r;
    r.userId = IdField(id);
    r.password = MakePasswordField(password).value_or(PasswordBytes{});
    r.name[0] = 'N';
    // Year, month and day are packed as year << 16, month << 8 and day, here 1 June 1985.
    r.birthday = (1985u << 16) | (6u << 8) | 1u;
    r.sex = 1;
    r.language = 3;
    return r;
}

LoginRequest Login(const std::string& id, const std::string& password)
{
    LoginRequest r;
    r.userId = IdField(id);
    r.password = MakePasswordField(password).value_or(PasswordBytes{});
    return r;
}

Bytes AddressEcho(std::uint32_t number, const std::string& id, const sockaddr_in& local)
{
    UserIdBytes f = IdField(id);
    return BuildAddressEcho(number, IpWord(local), PortWord(local), f);
}

// The number is stored only at the very end, so an early return leaves it 0 while link and udp are
// already set.
TestUser LogInUser(ServerRunner& server, const std::string& id, bool create)
{
    TestUser u;
    u.id = id;
    u.link = std::make_unique<TestConnection>(server.tcp());
    u.udp = std::make_unique<TestUdp>();
    if (create) {
        // The password is derived from the id, so a later call with create off can log in to the
        // same account.
        u.link->send(AccountRequest(id, "secret-" + id));
        auto created = u.link->waitFor(ServerCommand::CmdCreateAccountReply);
        if (!created || created->body.empty() || created->body[0] != 0)
            return u;
    }
    u.link->send(Login(id, "secret-" + id));
    auto reply = u.link->waitFor(ServerCommand::CmdLoginReply);
    if (!reply)
        return u;
    auto parsed = ParseLoginReply(reply->body);
    if (!parsed || parsed->result != 3)
        return u;
    u.udp->sendTo(server.udpFirst(), AddressEcho(parsed->userNumber, id, u.udp->address()));
    // An arriving datagram counts as the answer; its content is not examined.
    if (!u.udp->receive())
        return u;
    u.number = parsed->userNumber;
    return u;
}

} // namespace norvelo::devserver::testing
