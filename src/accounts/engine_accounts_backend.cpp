// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/engine_accounts_backend.h"

#include "engine/engine.h"
#include "engine/nat_test.h"
#include "engine/user_id.h"
#include "platform/log.h"
#include "serverlink/server_link.h"

namespace norvelo {

namespace {

// The result a time-out hands its dialog: no answer came in time.
constexpr std::uintptr_t kNoAnswer = 4;         // login and account dialogs
constexpr std::uintptr_t kPasswordNoAnswer = 0; // the password dialog, as a failure

Engine::Dialog engineDialog(AccountsDialog d)
{
    switch (d) {
    case AccountsDialog::Login:
        return Engine::Dialog::Login;
    case AccountsDialog::Account:
        return Engine::Dialog::Account;
    case AccountsDialog::Password:
        break;
    }
    return Engine::Dialog::Password;
}

} // namespace

EngineAccountsBackend::EngineAccountsBackend(Engine& engine, ServerLink& link)
    : m_engine(engine)
    , m_link(link)
{
    registerTimeouts(engine);
}

// Each time-out tells its dialog that no answer came, as long as the dialog is open and the
// link is where the request left it. The actions hold only the engine, which outlives them.
void EngineAccountsBackend::registerTimeouts(Engine& engine)
{
    Engine& e = engine;
    e.registerRetryAction(RetryKind::RetryAccountTimeout, [&e](RetryEntry&, EngineLockGuard&) {
        // The dialog may be waiting with the link up or after an earlier account reply; a
        // second attempt must time out as well as the first.
        const auto s = e.serverLinkState();
        if ((s == ServerLinkState::ServerUp || s == ServerLinkState::ServerAccountReplied) &&
            e.IsDialogOpen(Engine::Dialog::Account))
            e.ui().post(UiMsg::WM_ACCOUNT_RESULT, kNoAnswer, 0);
    });
    e.registerRetryAction(RetryKind::RetryLoginTimeout, [&e](RetryEntry&, EngineLockGuard&) {
        const auto s = e.serverLinkState();
        if ((s == ServerLinkState::ServerUp || s == ServerLinkState::ServerLoginSent) &&
            e.IsDialogOpen(Engine::Dialog::Login))
            e.ui().post(UiMsg::WM_LOGIN_RESULT, kNoAnswer, 0);
    });
    e.registerRetryAction(RetryKind::RetryPasswordTimeout, [&e](RetryEntry&, EngineLockGuard&) {
        if (e.IsDialogOpen(Engine::Dialog::Password))
            e.ui().post(UiMsg::WM_PASSWORD_RESULT, kPasswordNoAnswer, 0);
    });
}

bool EngineAccountsBackend::sendLogin(std::u16string_view userId, std::u16string_view password)
{
    m_link.SetLoginUserId(std::u16string(userId));
    return m_link.SendLogin(userId, password) == 1;
}

bool EngineAccountsBackend::sendCreateAccount(const CreateAccountRequest& request)
{
    return m_link.SendCreateAccount(request) == 1;
}

bool EngineAccountsBackend::sendChangePassword(const PasswordBytes& current,
                                               const PasswordBytes& next)
{
    return m_link.SendChangePassword(current, next) == 1;
}

void EngineAccountsBackend::scheduleTimeout(RetryKind kind, std::uint32_t intervalMs, bool add)
{
    m_engine.ScheduleRetry(kind, intervalMs, 1, add);
}

void EngineAccountsBackend::setDialogOpen(AccountsDialog dialog, bool open)
{
    m_engine.SetDialogOpen(engineDialog(dialog), open);
}

bool EngineAccountsBackend::linkReady() const
{
    EngineLockGuard guard(m_engine.lock());
    return m_engine.retryTable() != nullptr && m_engine.localUser() != nullptr;
}

ServerLinkState EngineAccountsBackend::linkState() const
{
    return m_engine.serverLinkState();
}

void EngineAccountsBackend::setLinkState(ServerLinkState state)
{
    m_engine.setServerLinkState(state);
}

void EngineAccountsBackend::completeLogin(std::u16string_view userId)
{
    {
        EngineLockGuard guard(m_engine.lock());
        LocalUserRecord* me = m_engine.localUser();
        if (!me)
            return;
        me->UserId = UserIdBytes{};
        WideToUserId(userId.substr(0, kUserIdMaxLength), me->UserId);
    }
    m_link.SetLoginUserId(std::u16string(userId));
    m_engine.setServerLinkState(ServerLinkState::ServerLoggedIn);
    NatTest::StartAfterLogin(m_engine);
    m_engine.uiRequests.StatusTextRequest.put(0);
    Log(LogLevel::Info, "accounts", "logged in");
}

} // namespace norvelo
