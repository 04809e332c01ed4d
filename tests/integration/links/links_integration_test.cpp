// SPDX-License-Identifier: GPL-3.0-or-later
// Two clients and the development server on loopback, with real threads and sockets: a LAN
// link, a direct link and a relayed link, and presence carried by the keep-alives.
#include "devserver/devserver_harness.h"
#include "engine/nat_test.h"
#include "engine/peer_links.h"
#include "engine/user_id.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "serverlink/server_link.h"
#include "serverlink/tcp_transport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace norvelo::test {

namespace ds = devserver::testing;
using namespace std::chrono_literals;

namespace {

std::uint16_t freeLoopbackPort()
{
    auto s = UdpSocket::open(htonl(INADDR_LOOPBACK), 0);
    return s.ok() ? s.value().localPort() : 0;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

// One client: engine, command link, NAT test and link machines, with all its threads.
struct Client {
    Client(const ServerAddresses& servers, std::uint16_t port, std::string id)
        : id(std::move(id))
    {
        EngineConfig c;
        c.servers = servers;
        c.nPort = port;
        c.bindIp = htonl(INADDR_LOOPBACK);
        engine = std::make_unique<Engine>(c, reactor, ui, clock);
        link = std::make_unique<ServerLink>(*engine, std::make_unique<TcpTransport>(reactor));
        link->install();
        nat = std::make_unique<NatTest>(*engine);
        links = std::make_unique<PeerLinks>(*engine);
        nat->install();
        links->install();
        reactor.start();
    }
    ~Client()
    {
        engine->StopEngineThreads();
        reactor.invoke([&] {
            link.reset();
            engine->CloseUdpSocket();
        });
        reactor.stop();
    }

    // Up to the login. `hideLan` makes the address echo carry a LAN address where nobody
    // listens, as for two clients on different networks.
    void logIn(bool hideLan)
    {
        reactor.invoke([&] { ASSERT_EQ(engine->StartNetwork(), 1); });
        ASSERT_TRUE(
            waitFor([&] { return engine->serverLinkState() == ServerLinkState::ServerUp; }, 10s));
        const std::u16string wide(id.begin(), id.end());
        reactor.invoke([&] { link->SendCreateAccount(ds::AccountRequest(id.c_str(), "secret")); });
        ASSERT_TRUE(waitFor(
            [&] { return engine->serverLinkState() == ServerLinkState::ServerAccountReplied; },
            10s));
        if (hideLan) {
            EngineLockGuard guard(engine->lock());
            engine->localUser()->LocalIp = inet_addr("127.0.0.99");
        }
        engine->StartEngineThreads();
        reactor.invoke([&] {
            link->SetLoginUserId(wide);
            link->SendLogin(wide, u"secret");
        });
        ASSERT_TRUE(waitFor(
            [&] { return engine->serverLinkState() == ServerLinkState::ServerLoggedIn; }, 10s));
    }
    void befriend(const Client& other)
    {
        EngineLockGuard guard(engine->lock());
        engine->friends().AddFriendRecord(MakeUserId(other.id), {});
    }
    FriendRecord view(const Client& other)
    {
        EngineLockGuard guard(engine->lock());
        const FriendRecord* f = engine->friends().find(MakeUserId(other.id));
        return f ? *f : FriendRecord{};
    }
    std::uint16_t natType()
    {
        EngineLockGuard guard(engine->lock());
        return engine->localUser()->NatType;
    }

    std::string id;
    SystemClock clock;
    RecordingUiSink ui;
    PollReactor reactor;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<NatTest> nat;
    std::unique_ptr<PeerLinks> links;
};

class LinksIntegrationTest : public ::testing::Test {
protected:
    // Starts the server with a NAT personality for both client ports, then both clients.
    void start(std::optional<devserver::NatPersonality> personality, bool hideLan)
    {
        const std::uint16_t portA = freeLoopbackPort();
        const std::uint16_t portB = freeLoopbackPort();
        devserver::DevServerConfig config = ds::TestConfig();
        if (personality) {
            config.natPersonalities[portA] = *personality;
            config.natPersonalities[portB] = *personality;
        }
        server = std::make_unique<ds::ServerRunner>(config);
        ServerAddresses a;
        a.commandLink = server->tcp();
        a.primaryUdp = server->udpFirst();
        a.secondaryUdp = server->udpSecond();
        alice = std::make_unique<Client>(a, portA, "alice");
        bob = std::make_unique<Client>(a, portB, "bob");
        alice->logIn(hideLan);
        bob->logIn(hideLan);
        alice->befriend(*bob);
        bob->befriend(*alice);
    }
    bool linked(PeerLinkStateA stateA, std::chrono::milliseconds timeout)
    {
        return waitFor(
            [&] {
                return alice->view(*bob).LinkStateA == stateA &&
                       bob->view(*alice).LinkStateA == stateA;
            },
            timeout);
    }
    bool presenceSeen(std::uint32_t word)
    {
        return waitFor(
            [&] {
                return alice->view(*bob).Presence == word && bob->view(*alice).Presence == word;
            },
            15s);
    }

    std::unique_ptr<ds::ServerRunner> server;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;
};

} // namespace

TEST_F(LinksIntegrationTest, TranslatedClientsOnOneHostLinkOverTheLan)
{
    devserver::NatPersonality translated;
    translated.falseEcho = true;
    start(translated, false);
    ASSERT_TRUE(linked(PeerLinkStateA::LinkADirect, 60s));
    EXPECT_EQ(alice->view(*bob).OnLan, 1u);
    EXPECT_TRUE(presenceSeen(1));
}

TEST_F(LinksIntegrationTest, OpenClientsLinkDirectly)
{
    start(std::nullopt, false);
    ASSERT_TRUE(linked(PeerLinkStateA::LinkADirect, 60s));
    EXPECT_EQ(alice->natType(), static_cast<std::uint16_t>(NatType::NatOpen));
    const FriendRecord f = alice->view(*bob);
    EXPECT_EQ(f.OnLan, 0u);
    EXPECT_EQ(f.DirectAllowed, 1u);
    EXPECT_TRUE(presenceSeen(1));

    {
        EngineLockGuard guard(bob->engine->lock());
        bob->engine->localUser()->PresenceChoice = 2;
    }
    EXPECT_TRUE(waitFor([&] { return alice->view(*bob).Presence == 2; }, 15s));
}

TEST_F(LinksIntegrationTest, PortRestrictedClientsLinkThroughTheRelay)
{
    devserver::NatPersonality portRestricted;
    portRestricted.falseEcho = true;
    portRestricted.silentChangeAddress = true;
    portRestricted.silentChangePort = true;
    start(portRestricted, true);
    ASSERT_TRUE(linked(PeerLinkStateA::LinkARelayed, 90s));
    EXPECT_EQ(alice->natType(), static_cast<std::uint16_t>(NatType::NatPortRestricted));
    EXPECT_EQ(alice->view(*bob).DirectAllowed, 0u);
    EXPECT_TRUE(presenceSeen(1));
}

} // namespace norvelo::test
