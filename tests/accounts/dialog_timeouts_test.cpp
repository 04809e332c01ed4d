// SPDX-License-Identifier: GPL-3.0-or-later
// The login, account and password time-outs as the accounts back end registers them with the
// engine, in virtual time.
#include "accounts/engine_accounts_backend.h"
#include "engine/engine_fixture.h"
#include "serverlink/server_link.h"

namespace norvelo::test {

namespace {

// A command link that never connects: these tests only let time pass.
class SilentTransport final : public StreamTransport {
public:
    // Refusing the connection keeps every result in these tests from being a server's reply.
    bool connect(const sockaddr_in&, Handler&) override { return false; }
    bool write(std::span<const std::uint8_t>) override { return false; }
    void close() override {}
    void pauseReading(bool) override {}
};

// Joins a real command link and accounts back end to the fixture's engine. Tests set the link
// state and the open dialog by hand, let a time-out pass, and then look at the messages that
// reached the interface.
class DialogTimeoutsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        // Has to run first, because both objects below are built from the engine.
        EngineFixture::SetUp();
        link = std::make_unique<ServerLink>(*engine, std::make_unique<SilentTransport>());
        backend = std::make_unique<EngineAccountsBackend>(*engine, *link);
    }
    // Lets the time-out of `kind` come due and the scheduler visit it.
    void timeOut(RetryKind kind)
    {
        backend->scheduleTimeout(kind, 5000, true);
        // 170 steps of 30 ms make 5100 ms. The time-out of 5000 ms is due at step 167, and the
        // steps after it would show a second message if it fired again.
        for (int t = 0; t < 5100; t += 30) {
            clock.advance(30);
            engine->ProcessRetries();
        }
    }

    // Declared before the back end built on it, so it is destroyed after it.
    std::unique_ptr<ServerLink> link;
    std::unique_ptr<EngineAccountsBackend> backend;
};

} // namespace

TEST_F(DialogTimeoutsTest, ATimeOutReachesOnlyAnOpenDialog)
{
    engine->setServerLinkState(ServerLinkState::ServerUp);
    timeOut(RetryKind::RetryLoginTimeout);
    EXPECT_TRUE(ui.of(UiMsg::WM_LOGIN_RESULT).empty());

    // The link state stays as it was; the open dialog alone makes the difference.
    backend->setDialogOpen(AccountsDialog::Login, true);
    timeOut(RetryKind::RetryLoginTimeout);
    const auto posted = ui.of(UiMsg::WM_LOGIN_RESULT);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 4u);
    // The result must be posted to the window, not sent.
    EXPECT_FALSE(posted[0].sent);
}

TEST_F(DialogTimeoutsTest, EachDialogHearsItsTimeOutInTheLinkStatesItWaitsIn)
{
    struct Case {
        RetryKind kind;
        AccountsDialog dialog;
        UiMsg msg;
        ServerLinkState state;
        bool posted;
        std::uintptr_t result;
    };
    using S = ServerLinkState;
    using K = RetryKind;
    // The login time-out is heard before and after the login is sent, but not once the link is
    // lost. The account one also counts after an earlier account reply, but not when logged in.
    // The password one is tried while logged in and reports 0, where the others report 4.
    const Case cases[] = {
        {K::RetryLoginTimeout, AccountsDialog::Login, UiMsg::WM_LOGIN_RESULT, S::ServerUp, true, 4},
        {K::RetryLoginTimeout, AccountsDialog::Login, UiMsg::WM_LOGIN_RESULT, S::ServerLoginSent,
         true, 4},
        {K::RetryLoginTimeout, AccountsDialog::Login, UiMsg::WM_LOGIN_RESULT, S::ServerLost, false,
         0},
        {K::RetryAccountTimeout, AccountsDialog::Account, UiMsg::WM_ACCOUNT_RESULT, S::ServerUp,
         true, 4},
        {K::RetryAccountTimeout, AccountsDialog::Account, UiMsg::WM_ACCOUNT_RESULT,
         S::ServerAccountReplied, true, 4},
        {K::RetryAccountTimeout, AccountsDialog::Account, UiMsg::WM_ACCOUNT_RESULT,
         S::ServerLoggedIn, false, 0},
        {K::RetryPasswordTimeout, AccountsDialog::Password, UiMsg::WM_PASSWORD_RESULT,
         S::ServerLoggedIn, true, 0},
    };
    for (const Case& c : cases) {
        // Names the kind and state in a failure, since all cases share the same checks.
        SCOPED_TRACE(static_cast<int>(c.kind));
        SCOPED_TRACE(static_cast<int>(c.state));
        // Drops the messages of the case before, which would otherwise be counted again.
        ui.clear();
        engine->setServerLinkState(c.state);
        backend->setDialogOpen(c.dialog, true);
        timeOut(c.kind);
        // Closed again so that the next case starts with only its own dialog open.
        backend->setDialogOpen(c.dialog, false);
        const auto posted = ui.of(c.msg);
        // Stops the test on a wrong count, before the first message is read from what may be an
        // empty list.
        ASSERT_EQ(posted.size(), c.posted ? 1u : 0u);
        if (c.posted) {
            EXPECT_EQ(posted[0].wParam, c.result);
        }
    }
}

} // namespace norvelo::test
