// SPDX-License-Identifier: GPL-3.0-or-later
// The command link against a development server running in this process, on loopback.
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "link_client.h"

namespace norvelo::test {

namespace ds = devserver::testing;

namespace {

ServerAddresses addressesOf(ds::ServerRunner& server)
{
    ServerAddresses a;
    a.commandLink = server.tcp();
    a.primaryUdp = server.udpFirst();
    a.secondaryUdp = server.udpSecond();
    return a;
}

CreateAccountRequest account(const char* id, const char* password)
{
    return ds::AccountRequest(id, password);
}

// Brings a client up to a logged-in state with an automatic login.
void logIn(LinkClient& c, const char16_t* id, const char16_t* password)
{
    // Both calls go in one loop task, so no other callback runs between setting the id and sending
    // the login.
    c.onLoop([&] {
        c.link->SetLoginUserId(id);
        return c.link->SendLogin(id, password);
    });
    ASSERT_TRUE(c.waitState(ServerLinkState::ServerLoggedIn));
}

class ServerLinkIntegrationTest : public ::testing::Test {
protected:
    // ASSERT macros need a void function and leave only that function, so after a failure in here
    // the calling test carries on with its next line.
    void connect(LinkClient& c)
    {
        ASSERT_EQ(c.onLoop([&] { return c.engine->StartNetwork(); }), 1);
        ASSERT_TRUE(c.waitState(ServerLinkState::ServerUp));
        // The state and the message are awaited separately. Taking in the message here keeps it
        // from turning up after a later ui.clear().
        ASSERT_TRUE(c.ui.waitFor(UiMsg::WM_SERVER_LINK_UP));
    }
    void createAccount(LinkClient& c, const char* id, const char* password)
    {
        c.engine->SetDialogOpen(Engine::Dialog::Account, true);
        // Cleared before the request goes out, so that entry 0 of the recorded results belongs to
        // this account and not to an earlier one.
        c.ui.clear();
        c.onLoop([&] { c.link->SendCreateAccount(account(id, password)); });
        ASSERT_TRUE(c.ui.waitFor(UiMsg::WM_ACCOUNT_RESULT));
        c.engine->SetDialogOpen(Engine::Dialog::Account, false);
    }

    // A fixture member outlives the locals of a test body, so each client declared in a test is
    // gone before its server stops.
    ds::ServerRunner server;
};

} // namespace

TEST_F(ServerLinkIntegrationTest, ConnectsOpensTheSocketAndLogsIn)
{
    LinkClient c(addressesOf(server));
    connect(c);
    EXPECT_NE(c.engine->boundUdpPort(), 0);

    createAccount(c, "alice", "secret");
    EXPECT_EQ(c.ui.of(UiMsg::WM_ACCOUNT_RESULT).at(0).wParam, 0u);
    EXPECT_EQ(c.engine->serverLinkState(), ServerLinkState::ServerAccountReplied);

    logIn(c, u"alice", u"secret");
    // The user fields and the retry table are read here on the test thread while the loop is still
    // running, hence the engine lock.
    EngineLockGuard guard(c.engine->lock());
    EXPECT_NE(c.engine->localUser()->UserNumber, 0u);
    EXPECT_EQ(UserIdText(c.engine->localUser()->UserId), "alice");
    EXPECT_TRUE(c.engine->retryTable()->find(5, {}));
    EXPECT_TRUE(c.engine->retryTable()->find(35, {}));
    EXPECT_EQ(c.engine->uiRequests.StatusTextRequest.take(), 0);
}

TEST_F(ServerLinkIntegrationTest, TheLoginDialogHearsWhyALoginFailed)
{
    LinkClient c(addressesOf(server));
    connect(c);
    createAccount(c, "bob", "right");
    c.engine->SetDialogOpen(Engine::Dialog::Login, true);
    struct Case {
        const char16_t* id;
        const char16_t* password;
        std::uintptr_t result;
    };
    // The refusals come first, on the same connection as the success: 1 for a wrong password, 0
    // for an unknown id, 3 for a login that worked. A refused login must therefore leave the link
    // usable for the next try.
    for (const Case& t :
         {Case{u"bob", u"wrong", 1}, Case{u"nobody", u"x", 0}, Case{u"bob", u"right", 3}}) {
        // Without this, at(0) would keep returning the result of the first case.
        c.ui.clear();
        c.onLoop([&] { c.link->SendLogin(t.id, t.password); });
        ASSERT_TRUE(c.ui.waitFor(UiMsg::WM_LOGIN_RESULT));
        const auto sent = c.ui.of(UiMsg::WM_LOGIN_RESULT);
        EXPECT_EQ(sent.at(0).wParam, t.result);
        EXPECT_TRUE(sent.at(0).sent);
    }
    EXPECT_EQ(c.engine->EverLoggedIn.load(), 1);
}

TEST_F(ServerLinkIntegrationTest, ChangedPasswordIsTheOneThatLogsIn)
{
    {
        // The inner scope destroys this client before the next one connects, so the second login
        // rests on what the server stored and on nothing the first client remembered.
        LinkClient c(addressesOf(server));
        connect(c);
        createAccount(c, "carol", "old1");
        logIn(c, u"carol", u"old1");
        c.engine->SetDialogOpen(Engine::Dialog::Password, true);
        c.onLoop([&] {
            c.link->SendChangePassword(*MakePasswordField("old1"), *MakePasswordField("new2"));
        });
        ASSERT_TRUE(c.ui.waitFor(UiMsg::WM_PASSWORD_RESULT));
        // 2 is the result of an accepted change, while a successful login reports 3, as checked at
        // the end.
        EXPECT_EQ(c.ui.of(UiMsg::WM_PASSWORD_RESULT).at(0).wParam, 2u);
    }
    LinkClient again(addressesOf(server));
    connect(again);
    again.engine->SetDialogOpen(Engine::Dialog::Login, true);
    again.onLoop([&] { again.link->SendLogin(u"carol", u"new2"); });
    ASSERT_TRUE(again.ui.waitFor(UiMsg::WM_LOGIN_RESULT));
    EXPECT_EQ(again.ui.of(UiMsg::WM_LOGIN_RESULT).at(0).wParam, 3u);
}

TEST_F(ServerLinkIntegrationTest, SearchStoresAFirstPageOfAHundredThenAMorePage)
{
    {
        ds::TestConnection maker(server.tcp());
        // Makes user000 to user109, ten more than one page holds. Waiting for each reply before
        // the next request keeps the accounts in numeric order.
        for (int i = 0; i < 110; ++i) {
            char id[16];
            std::snprintf(id, sizeof id, "user%03d", i);
            maker.send(ds::AccountRequest(id, "pw"));
            ASSERT_TRUE(maker.waitFor(ServerCommand::CmdCreateAccountReply));
        }
    }
    LinkClient c(addressesOf(server));
    connect(c);
    createAccount(c, "seeker", "pw");
    logIn(c, u"seeker", u"pw");

    c.ui.clear();
    c.onLoop([&] { c.link->SendIdSearch(MakeUserId("user")); });
    ASSERT_TRUE(c.ui.waitFor(UiMsg::WM_SEARCH_RESULTS));
    EXPECT_EQ(c.ui.of(UiMsg::WM_SEARCH_RESULTS).at(0).wParam, 100u);
    // Copies what is needed out of a snapshot taken on the loop. Entry 99 is the last of the 100
    // stored, and its key tells the server where the next page begins.
    const auto [held, lastKey, firstId] = c.onLoop([&] {
        const SearchResults r = c.link->searchResults().snapshot();
        return std::tuple{r.received, r.entries[99].continuationKey,
                          UserIdText(r.entries[0].userId)};
    });
    EXPECT_EQ(held, 100u);
    EXPECT_EQ(firstId, "user000");

    c.ui.clear();
    // The init-capture copies the structured binding, which older compilers refuse to capture
    // directly.
    c.onLoop([&, key = lastKey] { c.link->SendIdSearchMore(key, MakeUserId("user")); });
    ASSERT_TRUE(c.ui.waitFor(UiMsg::WM_SEARCH_RESULTS));
    // The first page took user000 to user099. A further page carries at most 9 entries, so this
    // one is user100 to user108 and user109 is left over.
    EXPECT_EQ(c.ui.of(UiMsg::WM_SEARCH_RESULTS).at(0).wParam, 9u);
    // With 100 slots all filled, the next entry goes to slot 100 mod 100 = 0 and replaces user000.
    EXPECT_EQ(UserIdText(c.link->searchResults().snapshot().entries[0].userId), "user100")
        << "the more-page continues in the ring";
}

TEST(ServerLinkReconnect, ComesBackAfterTheServerRestarts)
{
    // The process id keeps parallel runs apart, and the remove clears a file left by an earlier
    // process with the same id. The database is a file because the account has to survive the
    // restart.
    const auto db = std::filesystem::temp_directory_path() /
                    ("norvelo-reconnect-" + std::to_string(getpid()) + ".sqlite");
    std::filesystem::remove(db);
    auto config = ds::TestConfig();
    config.database = db.string();
    auto server = std::make_unique<ds::ServerRunner>(config);
    // The client keeps the addresses it was built with, so the second server has to listen on the
    // ports the first one was given.
    config.tcp = server->tcp();
    config.udpFirst = server->udpFirst();
    config.udpSecond = server->udpSecond();

    LinkClient c(addressesOf(*server));
    ASSERT_EQ(c.onLoop([&] { return c.engine->StartNetwork(); }), 1);
    ASSERT_TRUE(c.waitState(ServerLinkState::ServerUp));
    c.onLoop([&] { c.link->SendCreateAccount(account("dave", "pw")); });
    // No account dialog is marked open here, so the link state is what shows that the reply has
    // come.
    ASSERT_TRUE(c.waitState(ServerLinkState::ServerAccountReplied));
    logIn(c, u"dave", u"pw");
    const std::uint32_t tokenBefore = c.onLoop([&] { return c.engine->NatToken; });

    server.reset();
    // Either state will do: a retry starts after 100 ms and may already have failed by the time
    // the poll looks.
    ASSERT_TRUE(c.waitFor([&] {
        const auto s = c.engine->serverLinkState();
        return s == ServerLinkState::ServerLost || s == ServerLinkState::ServerConnectFailed;
    }));
    EXPECT_EQ(c.engine->uiRequests.StatusTextRequest.take(), 4);
    // The loss raises the token by exactly one, however many reconnect attempts have failed since.
    EXPECT_EQ(c.onLoop([&] { return c.engine->NatToken; }), tokenBefore + 1);

    // Must come before the new server starts, or the message from the first connection would
    // satisfy the wait below.
    c.ui.clear();
    server = std::make_unique<ds::ServerRunner>(config);
    ASSERT_TRUE(c.ui.waitFor(UiMsg::WM_SERVER_LINK_UP, std::chrono::seconds(15)));
    ASSERT_TRUE(c.waitState(ServerLinkState::ServerUp));
    logIn(c, u"dave", u"pw");
    // The server is stopped first, so that it no longer has the database open when the file is
    // removed.
    server.reset();
    std::filesystem::remove(db);
}

} // namespace norvelo::test
