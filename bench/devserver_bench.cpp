// SPDX-License-Identifier: GPL-3.0-or-later
// The development server's loop: address echoes, log-ins and friend look-ups per second with no
// other connection open and with many idle logged-in users, and account creation into a database
// file with one or several requests in flight. The server runs on a thread of this process; every
// idle user is a real connection (with the server's end, two descriptors each).
#include "devserver/dev_server.h"
#include "devserver/net_address.h"
#include "platform/log.h"
#include "protocol/frame_codec.h"
#include "protocol/peer_datagrams.h"
#include "protocol/server_commands.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norvelo::devserver {

namespace {

constexpr int kWaitMs = 10000;

sockaddr_in loopback(const char* ip, std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

UserIdBytes idField(const std::string& id)
{
    UserIdBytes f{};
    std::copy_n(id.begin(), std::min(id.size(), f.size()), f.begin());
    return f;
}

CreateAccountRequest accountRequest(const std::string& id)
{
    CreateAccountRequest r;
    r.userId = idField(id);
    r.password = *MakePasswordField("pw-" + id);
    r.name[0] = 'B';
    r.birthday = (1990u << 16) | (4u << 8) | 2u;
    r.sex = 1;
    r.language = 2;
    return r;
}

LoginRequest loginRequest(const std::string& id)
{
    LoginRequest r;
    r.userId = idField(id);
    r.password = *MakePasswordField("pw-" + id);
    return r;
}

// A command link client that waits (bounded) for the reply it wants.
class Link {
public:
    explicit Link(const sockaddr_in& server)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && connect(m_fd, reinterpret_cast<const sockaddr*>(&server), sizeof server))
            closeNow();
    }
    ~Link() { closeNow(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    bool ok() const { return m_fd >= 0; }

    template <typename T> bool send(const T& message)
    {
        const auto frame = EncodeFrame(ToWord(T::kCommand), Encode(message));
        return frame && ::send(m_fd, frame->data(), frame->size(), MSG_NOSIGNAL) ==
                            static_cast<ssize_t>(frame->size());
    }

    std::optional<Frame> waitFor(ServerCommand command)
    {
        while (ok()) {
            while (auto f = m_decoder.next())
                if (f->command == ToWord(command))
                    return f;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, kWaitMs) <= 0)
                return std::nullopt;
            std::uint8_t buf[4096];
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                return std::nullopt;
            m_decoder.feed(std::span(buf, static_cast<std::size_t>(n)));
        }
        return std::nullopt;
    }

private:
    void closeNow()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    FrameDecoder m_decoder;
};

class Udp {
public:
    Udp()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        m_address = loopback("127.0.0.1", 0);
        bind(m_fd, reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address);
        socklen_t len = sizeof m_address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_address), &len);
    }
    ~Udp() { close(m_fd); }
    Udp(const Udp&) = delete;
    Udp& operator=(const Udp&) = delete;
    const sockaddr_in& address() const { return m_address; }

    // Sends and waits for one datagram back.
    bool exchange(const std::vector<std::uint8_t>& d, const sockaddr_in& to)
    {
        sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, kWaitMs) <= 0)
            return false;
        std::uint8_t buf[2048];
        return recv(m_fd, buf, sizeof buf, 0) > 0;
    }

private:
    int m_fd = -1;
    sockaddr_in m_address{};
};

DevServerConfig benchConfig(const std::string& database)
{
    DevServerConfig c = DevServerConfig::defaults("");
    c.tcp = loopback("127.0.0.1", 0);
    c.udpFirst = loopback("127.0.0.1", 0);
    c.udpSecond = loopback("127.0.0.2", 0);
    c.udpChangePort = loopback("127.0.0.1", 0);
    c.udpChangeAddr = loopback("127.0.0.3", 0);
    c.database = database;
    // What is measured is the loop, not Argon2 at its interactive cost.
    c.hashStrength = HashStrength::Light;
    // Every idle user comes from loopback, and stays silent for the whole run.
    c.maxConnections = 4096;
    c.maxConnectionsPerAddress = 4096;
    c.firstFrameTimeout = std::chrono::hours(1);
    return c;
}

class Server {
public:
    explicit Server(DevServerConfig config)
        : m_server(std::move(config))
    {
        std::string error;
        if (!m_server.start(error)) {
            std::fprintf(stderr, "devserver_bench: %s\n", error.c_str());
            std::exit(1);
        }
        m_thread = std::thread([this] { m_server.run(); });
    }
    ~Server()
    {
        m_server.stop();
        m_thread.join();
    }
    sockaddr_in tcp() const { return loopback("127.0.0.1", m_server.ports().tcp); }
    sockaddr_in udpFirst() const { return loopback("127.0.0.1", m_server.ports().udpFirst); }

private:
    DevServer m_server;
    std::thread m_thread;
};

// Creates the accounts (when asked) and logs them in, all requests of a step in flight at once,
// as a crowd of clients would; the user numbers, nothing when a reply does not come.
std::optional<std::vector<std::uint32_t>> logInAll(std::vector<std::unique_ptr<Link>>& links,
                                                   const std::vector<std::string>& ids, bool create)
{
    if (create) {
        for (std::size_t i = 0; i < links.size(); ++i)
            if (!links[i]->send(accountRequest(ids[i])))
                return std::nullopt;
        for (auto& l : links)
            if (!l->waitFor(ServerCommand::CmdCreateAccountReply))
                return std::nullopt;
    }
    for (std::size_t i = 0; i < links.size(); ++i)
        if (!links[i]->send(loginRequest(ids[i])))
            return std::nullopt;
    std::vector<std::uint32_t> numbers;
    for (auto& l : links) {
        auto reply = l->waitFor(ServerCommand::CmdLoginReply);
        if (!reply)
            return std::nullopt;
        auto parsed = ParseLoginReply(Body(reply->body));
        if (!parsed || parsed->result != static_cast<std::uint8_t>(LoginResult::Ok))
            return std::nullopt;
        numbers.push_back(parsed->userNumber);
    }
    return numbers;
}

// One server for the echo, log-in and look-up figures, with its crowd of idle users kept
// between benchmarks and grown or shrunk to what each asks for.
class Stage {
public:
    static Stage& get()
    {
        static Stage stage;
        return stage;
    }

    Server server{benchConfig(":memory:")};
    std::unique_ptr<Link> link;
    std::uint32_t number = 0;
    // A second logged-in user, with a UDP address, for the look-ups.
    std::unique_ptr<Link> friendLink;
    Udp friendUdp;

    bool idle(std::size_t count)
    {
        if (m_idle.size() > count) {
            m_idle.resize(count);
            // The server has seen the closes once it has answered something sent after them.
            Udp probe;
            for (int i = 0; i < 3; ++i)
                probe.exchange(BuildAddressEcho(0, 0, 0, idField("")), server.udpFirst());
            return true;
        }
        std::vector<std::unique_ptr<Link>> fresh;
        std::vector<std::string> ids;
        while (m_idle.size() + fresh.size() < count) {
            const std::size_t n = m_idle.size() + fresh.size();
            ids.push_back("idle" + std::to_string(n));
            fresh.push_back(std::make_unique<Link>(server.tcp()));
            if (!fresh.back()->ok())
                return false;
        }
        // Accounts are created once; a crowd grown again only logs in.
        const bool ok = logInAll(fresh, ids, m_created < m_idle.size() + fresh.size()).has_value();
        m_created = std::max(m_created, m_idle.size() + fresh.size());
        for (auto& l : fresh)
            m_idle.push_back(std::move(l));
        return ok;
    }

private:
    Stage()
    {
        std::vector<std::unique_ptr<Link>> two;
        two.push_back(std::make_unique<Link>(server.tcp()));
        two.push_back(std::make_unique<Link>(server.tcp()));
        const auto numbers = logInAll(two, {"bencher", "benchfriend"}, true);
        if (!numbers) {
            std::fprintf(stderr, "devserver_bench: the bench users cannot log in\n");
            std::exit(1);
        }
        link = std::move(two[0]);
        friendLink = std::move(two[1]);
        number = (*numbers)[0];
        // The friend's UDP address makes him reachable for a look-up.
        friendUdp.exchange(BuildAddressEcho((*numbers)[1], IpWord(friendUdp.address()),
                                            PortWord(friendUdp.address()), idField("benchfriend")),
                           server.udpFirst());
    }

    std::vector<std::unique_ptr<Link>> m_idle;
    std::size_t m_created = 0;
};

bool prepare(benchmark::State& state)
{
    if (!Stage::get().idle(static_cast<std::size_t>(state.range(0)))) {
        state.SkipWithError("the idle users could not be logged in (descriptor limit?)");
        return false;
    }
    return true;
}

// The address echo on UDP, answered from the first address: a client's keep-alive with the
// server, and the first step of every NAT test.
void BM_AddressEcho(benchmark::State& state)
{
    if (!prepare(state))
        return;
    Stage& stage = Stage::get();
    Udp udp;
    const auto echo = BuildAddressEcho(stage.number, IpWord(udp.address()), PortWord(udp.address()),
                                       idField("bencher"));
    for (auto _ : state)
        if (!udp.exchange(echo, stage.server.udpFirst())) {
            state.SkipWithError("no echo came back");
            return;
        }
    state.SetItemsProcessed(state.iterations());
}

// Logging in again on one connection: a password check and the session's move.
void BM_Login(benchmark::State& state)
{
    if (!prepare(state))
        return;
    Stage& stage = Stage::get();
    const auto request = loginRequest("bencher");
    for (auto _ : state) {
        stage.link->send(request);
        if (!stage.link->waitFor(ServerCommand::CmdLoginReply)) {
            state.SkipWithError("no login reply");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Looking up an online friend by his user id.
void BM_FriendLookUp(benchmark::State& state)
{
    if (!prepare(state))
        return;
    Stage& stage = Stage::get();
    GetFriendInfoRequest request;
    request.ownNumber = stage.number;
    request.friendId = idField("benchfriend");
    for (auto _ : state) {
        stage.link->send(request);
        if (!stage.link->waitFor(ServerCommand::CmdGetFriendInfo)) {
            state.SkipWithError("no friend info");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// New accounts written to a database file, with range(0) clients asking at once.
void BM_CreateAccountsInFile(benchmark::State& state)
{
    const auto dir = std::filesystem::temp_directory_path() /
                     ("norvelo-devserver-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto database = dir / "accounts.sqlite";
    std::filesystem::remove(database);
    {
        Server server(benchConfig(database.string()));
        const auto clients = static_cast<std::size_t>(state.range(0));
        std::vector<std::unique_ptr<Link>> links;
        for (std::size_t i = 0; i < clients; ++i)
            links.push_back(std::make_unique<Link>(server.tcp()));
        std::size_t next = 0;
        bool failed = false;
        for (auto _ : state) {
            for (auto& l : links)
                l->send(accountRequest("new" + std::to_string(next++)));
            for (auto& l : links)
                failed = failed || !l->waitFor(ServerCommand::CmdCreateAccountReply);
            if (failed) {
                state.SkipWithError("no creation reply");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(clients));
    }
    std::filesystem::remove_all(dir);
}

// Every figure with no idle user first, then with the crowd, so a crowd is never left behind.
BENCHMARK(BM_AddressEcho)->Arg(0)->UseRealTime();
BENCHMARK(BM_Login)->Arg(0)->UseRealTime();
BENCHMARK(BM_FriendLookUp)->Arg(0)->UseRealTime();
BENCHMARK(BM_AddressEcho)->Arg(1000)->UseRealTime();
BENCHMARK(BM_Login)->Arg(1000)->UseRealTime();
BENCHMARK(BM_FriendLookUp)->Arg(1000)->UseRealTime();
BENCHMARK(BM_CreateAccountsInFile)->Arg(1)->Arg(16)->UseRealTime();

} // namespace

} // namespace norvelo::devserver

int main(int argc, char** argv)
{
    // A thousand idle users take two thousand descriptors in this one process.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Each connection and log-in is logged at the info level; the figures are the loop's.
    norvelo::SetLogLevel(norvelo::LogLevel::Warning);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
