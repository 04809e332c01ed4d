// SPDX-License-Identifier: GPL-3.0-or-later
// Two clients and the development server on loopback, with real threads and sockets: a LAN
// link, a direct link and a relayed link, and presence carried by the keep-alives.
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>

namespace norvelo::test {

namespace ds = devserver::testing;
using namespace std::chrono_literals;

namespace {

// One client: engine, command link, NAT test and link machines, with all its threads.
struct Client {
    // The members initialise in the order they are declared: id, m_client, engine. setup is
    // therefore given id, since `who` has already been moved from, and engine can point into a
    // finished m_client. Moving any of the three declarations would break this.
    Client(const ServerAddresses& servers, const std::string& dir, std::uint16_t port,
           std::string who)
        : id(std::move(who))
        , m_client(setup(servers, dir, port, id))
        , engine(&m_client.engine())
    {}

    // Up to the login. `hideLan` makes the address echo carry a LAN address where nobody
    // listens, as for two clients on different networks.
    void logIn(bool hideLan)
    {
        ASSERT_NO_FATAL_FAILURE(m_client.start());
        ASSERT_NO_FATAL_FAILURE(m_client.createAccount("secret"));
        if (hideLan) {
            // Written after start and before the login, under the engine's lock because the
            // engine's threads share the local user.
            EngineLockGuard guard(engine->lock());
            engine->localUser()->LocalIp = inet_addr("127.0.0.99");
        }
        ASSERT_NO_FATAL_FAILURE(m_client.logIn("secret"));
    }
    void befriend(const Client& other) { m_client.befriend(other.id); }
    // Returns the record by value, so a test can compare its fields without holding the engine's
    // lock.
    FriendRecord view(const Client& other) { return m_client.view(other.id); }
    std::uint16_t natType()
    {
        EngineLockGuard guard(engine->lock());
        return engine->localUser()->NatType;
    }

    std::string id;

private:
    // Static because it runs while m_client is still being built; it works from its arguments
    // alone.
    static TestClient::Setup setup(const ServerAddresses& servers, const std::string& dir,
                                   std::uint16_t port, const std::string& who)
    {
        TestClient::Setup s;
        s.servers = servers;
        s.id = who;
        s.port = port;
        s.dataFolder = dir + "/" + who;
        std::filesystem::create_directories(s.dataFolder);
        return s;
    }

    TestClient m_client;

public:
    Engine* engine;
};

class LinksIntegrationTest : public ::testing::Test {
protected:
    // Starts the server with a NAT personality for both client ports, then both clients.
    void start(std::optional<devserver::NatPersonality> personality, bool hideLan)
    {
        // The ports are chosen before the server exists, because its configuration looks up a NAT
        // personality by the client's port. Each client is then handed the port its personality
        // was filed under.
        const std::uint16_t portA = freeUdpPort();
        const std::uint16_t portB = freeUdpPort();
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        devserver::DevServerConfig config = ds::TestConfig();
        if (personality) {
            config.natPersonalities[portA] = *personality;
            config.natPersonalities[portB] = *personality;
        }
        server = std::make_unique<ds::ServerRunner>(config);
        alice = std::make_unique<Client>(AddressesOf(*server), dir, portA, "alice");
        bob = std::make_unique<Client>(AddressesOf(*server), dir, portB, "bob");
        alice->logIn(hideLan);
        bob->logIn(hideLan);
        // Both directions are added, since linked() and presenceSeen() look at each client's
        // record of the other.
        alice->befriend(*bob);
        bob->befriend(*alice);
    }
    // True only once both sides report stateA in the same poll; one side being ahead of the other
    // just means another round.
    bool linked(PeerLinkStateA stateA, std::chrono::milliseconds timeout)
    {
        return waitUntil(
            [&] {
                return alice->view(*bob).LinkStateA == stateA &&
                       bob->view(*alice).LinkStateA == stateA;
            },
            timeout);
    }
    bool presenceSeen(std::uint32_t word)
    {
        return waitUntil(
            [&] {
                return alice->view(*bob).Presence == word && bob->view(*alice).Presence == word;
            },
            15s);
    }

    // Runs after a failed assertion too, when a client may not have been made; resetting an empty
    // pointer does nothing. The clients stop here while the server is still up.
    void TearDown() override
    {
        alice.reset();
        bob.reset();
    }

    // Made in start(), because the configuration differs from test to test. The clients take their
    // addresses from it, so it has to come first.
    std::unique_ptr<ds::ServerRunner> server;
    TempFolder folder{"links"};
    std::string dir;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;
};

} // namespace

// The real LAN address stays in place here. LinkADirect alone does not tell a LAN link from a
// direct one, as the next test expects the same state; OnLan makes the difference.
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
    // With no personality given, the server keeps the plain test configuration for both ports.
    start(std::nullopt, false);
    ASSERT_TRUE(linked(PeerLinkStateA::LinkADirect, 60s));
    EXPECT_EQ(alice->natType(), static_cast<std::uint16_t>(NatType::NatOpen));
    const FriendRecord f = alice->view(*bob);
    EXPECT_EQ(f.OnLan, 0u);
    EXPECT_EQ(f.DirectAllowed, 1u);
    EXPECT_TRUE(presenceSeen(1));

    {
        // The guard's block ends before the wait, so Bob's threads can take the lock again and
        // carry the new choice to Alice, whose record of him goes from 1 to 2.
        EngineLockGuard guard(bob->engine->lock());
        bob->engine->localUser()->PresenceChoice = 2;
    }
    EXPECT_TRUE(waitUntil([&] { return alice->view(*bob).Presence == 2; }, 15s));
}

TEST_F(LinksIntegrationTest, PortRestrictedClientsLinkThroughTheRelay)
{
    devserver::NatPersonality portRestricted;
    portRestricted.falseEcho = true;
    portRestricted.silentChangeAddress = true;
    portRestricted.silentChangePort = true;
    // The LAN address is hidden as well, so that the two cannot meet over the LAN as in the first
    // test and the relay is what remains.
    start(portRestricted, true);
    ASSERT_TRUE(linked(PeerLinkStateA::LinkARelayed, 90s));
    EXPECT_EQ(alice->natType(), static_cast<std::uint16_t>(NatType::NatPortRestricted));
    EXPECT_EQ(alice->view(*bob).DirectAllowed, 0u);
    EXPECT_TRUE(presenceSeen(1));
}

} // namespace norvelo::test
