// SPDX-License-Identifier: GPL-3.0-or-later
// The login, account and password requests through the real command link, against a
// development server in this process.
#include "accounts/account_creation.h"
#include "accounts/accounts_texts.h"
#include "accounts/engine_accounts_backend.h"
#include "accounts/login_controller.h"
#include "accounts/password_change.h"
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "serverlink/link_client.h"

#include <gtest/gtest.h>

#include "fake_login_view.h"

namespace norvelo::test {
namespace {

namespace ds = devserver::testing;
namespace t = accounts_text;

ServerAddresses addressesOf(ds::ServerRunner& server)
{
    ServerAddresses a;
    a.commandLink = server.tcp();
    a.primaryUdp = server.udpFirst();
    a.secondaryUdp = server.udpSecond();
    return a;
}

// One client with its login controller; everything of the controller runs on the client's
// interface thread, where the command link hands over the login replies.
struct Client {
    explicit Client(ds::ServerRunner& server)
        : link(addressesOf(server))
    {
        link.onLoop([&] {
            backend = std::make_unique<EngineAccountsBackend>(*link.engine, *link.link);
            login = std::make_unique<LoginController>(*backend, view);
        });
        link.ui.onSend = [this](UiMsg msg, std::uintptr_t w, std::intptr_t) -> std::intptr_t {
            if (msg == UiMsg::WM_LOGIN_RESULT)
                login->OnLoginResult(static_cast<int>(w));
            return 1;
        };
    }
    ~Client()
    {
        link.onLoop([&] {
            login.reset();
            backend.reset();
        });
        link.ui.onSend = nullptr;
    }

    // Connects; the link-up runs the first login as the main window's poll would.
    void connect()
    {
        ASSERT_EQ(link.onLoop([&] { return link.engine->StartNetwork(); }), 1);
        ASSERT_TRUE(link.waitState(ServerLinkState::ServerUp));
        ASSERT_TRUE(link.ui.waitFor(UiMsg::WM_SERVER_LINK_UP));
        link.onLoop([&] {
            login->OnServerLinkUp();
            login->PollLogin();
        });
    }
    // Waits for the next posted result of that kind and returns its wParam.
    int nextPosted(UiMsg msg)
    {
        if (!link.ui.waitFor(msg))
            return -1;
        const int w = static_cast<int>(link.ui.of(msg).at(0).wParam);
        link.ui.clear();
        return w;
    }
    int message()
    {
        return link.onLoop([&] { return view.message; });
    }

    LinkClient link;
    FakeLoginView view;
    std::unique_ptr<EngineAccountsBackend> backend;
    std::unique_ptr<LoginController> login;
};

TEST(AccountsOnDevServer, CreateLogInChangePasswordAndLogInWithTheNewOne)
{
    ds::ServerRunner server;
    LoginCredentials remembered;
    {
        Client c(server);
        c.connect();
        ASSERT_EQ(c.link.onLoop([&] { return c.view.shown; }), 1);

        AccountCreation creation(*c.backend);
        AccountForm form;
        form.userId = u"newbie";
        form.password = form.repeatedPassword = u"Secret";
        c.link.ui.clear();
        c.link.onLoop([&] {
            creation.opened();
            creation.submit(form);
        });
        const int created = c.nextPosted(UiMsg::WM_ACCOUNT_RESULT);
        EXPECT_EQ(c.link.onLoop([&] { return creation.onResult(created).verdict; }),
                  AccountCreation::Verdict::Created);
        c.link.onLoop([&] { creation.closed(); });

        // The same id again is refused with its message.
        c.link.onLoop([&] {
            creation.opened();
            creation.submit(form);
        });
        const int again = c.nextPosted(UiMsg::WM_ACCOUNT_RESULT);
        EXPECT_EQ(c.link.onLoop([&] { return creation.onResult(again).message; }), t::kIdExists);
        c.link.onLoop([&] { creation.closed(); });

        c.link.onLoop([&] { c.login->OnDialogLogin(u"newbie", u"wrong", true); });
        ASSERT_TRUE(c.link.waitFor([&] { return c.message() == t::kWrongPassword; }));
        EXPECT_EQ(c.link.engine->serverLinkState(), ServerLinkState::ServerUp);

        // Typed in capitals, as the login dialog always took it.
        c.link.onLoop([&] { c.login->OnDialogLogin(u"newbie", u"SECRET", true); });
        ASSERT_TRUE(c.link.waitState(ServerLinkState::ServerLoggedIn));
        {
            EngineLockGuard guard(c.link.engine->lock());
            EXPECT_EQ(UserIdText(c.link.engine->localUser()->UserId), "newbie");
            EXPECT_NE(c.link.engine->localUser()->UserNumber, 0u);
            EXPECT_TRUE(c.link.engine->retryTable()->find(5, {}));
        }
        EXPECT_EQ(c.link.onLoop([&] { return c.view.open; }), false);

        PasswordChange change(*c.backend);
        c.link.ui.clear();
        c.link.onLoop([&] {
            change.opened();
            change.apply(u"wrong", u"Better", u"Better");
        });
        const int bad = c.nextPosted(UiMsg::WM_PASSWORD_RESULT);
        EXPECT_EQ(c.link.onLoop([&] { return change.onResult(bad).message; }),
                  t::kBadCurrentPassword);
        c.link.onLoop([&] { change.apply(u"secret", u"Better", u"Better"); });
        const int result = c.nextPosted(UiMsg::WM_PASSWORD_RESULT);
        const bool changed = c.link.onLoop([&] {
            const auto out = change.onResult(result);
            if (out.changed)
                c.login->OnPasswordChanged(change.changedPassword());
            change.closed();
            return out.changed;
        });
        ASSERT_TRUE(changed);
        remembered = c.link.onLoop([&] { return c.login->CurrentLogin(); });
    }
    EXPECT_EQ(remembered.password, u"better");
    EXPECT_TRUE(remembered.automatic);

    // The next start logs in automatically with what the first one remembered.
    Client next(server);
    next.link.onLoop([&] {
        next.login->SetStoredLogin(remembered.userId, remembered.password, remembered.automatic);
    });
    next.connect();
    ASSERT_TRUE(next.link.waitState(ServerLinkState::ServerLoggedIn));
    EXPECT_EQ(next.link.onLoop([&] { return next.view.shown; }), 0);

    // And the old password no longer works: the dialog opens with the reason.
    Client old(server);
    old.link.onLoop([&] { old.login->SetStoredLogin(u"newbie", u"secret", true); });
    old.connect();
    ASSERT_TRUE(old.link.waitFor([&] { return old.message() == t::kWrongPassword; }));
    EXPECT_EQ(old.link.onLoop([&] { return old.view.shown; }), 1);
    EXPECT_NE(old.link.engine->serverLinkState(), ServerLinkState::ServerLoggedIn);
}

TEST(AccountsOnDevServer, TheAccountTimeOutAlsoFiresAfterAnEarlierAccountReply)
{
    ds::ServerRunner server;
    Client c(server);
    c.connect();
    AccountCreation creation(*c.backend);
    AccountForm form;
    form.userId = u"first";
    form.password = form.repeatedPassword = u"pw";
    c.link.onLoop([&] {
        creation.opened();
        creation.submit(form);
    });
    ASSERT_EQ(c.nextPosted(UiMsg::WM_ACCOUNT_RESULT), 0);
    ASSERT_EQ(c.link.engine->serverLinkState(), ServerLinkState::ServerAccountReplied);

    // A second request whose answer does not come: its time-out, shortened here, must still
    // reach the dialog although the link is no longer in ServerUp.
    c.link.onLoop([&] { c.backend->scheduleTimeout(RetryKind::RetryAccountTimeout, 1, true); });
    ASSERT_TRUE(c.link.waitFor([&] {
        c.link.engine->ProcessRetries();
        return !c.link.ui.of(UiMsg::WM_ACCOUNT_RESULT).empty();
    }));
    EXPECT_EQ(c.link.ui.of(UiMsg::WM_ACCOUNT_RESULT).at(0).wParam, 4u);
    c.link.onLoop([&] { creation.closed(); });
}

} // namespace
} // namespace norvelo::test
