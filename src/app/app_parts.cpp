// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app_parts.h"

#include "accounts/engine_accounts_backend.h"
#include "accounts/ui/accounts_windows.h"
#include "accounts/ui/login_dlg.h"
#include "accounts/ui/password_dlg.h"
#include "accounts/ui/remembered_login.h"
#include "controls/control_ids.h"
#include "controls/custom_status_bar.h"
#include "shell/norvelo_dlg.h"
#include "shell/shell_engine.h"

#include <QDialog>
#include <QSettings>

namespace norvelo {

namespace {

class AppParts final : public WindowParts {
public:
    AppParts(CNorveloDlg& window, ShellEngine& engine)
        : m_backend(engine.engine(), engine.serverLink()),
          m_remembered(MakeKeyringStore()),
          m_accounts(m_backend, &window, &m_remembered)
    {
        const LoginCredentials stored = m_remembered.load();
        m_accounts.controller().SetStoredLogin(stored.userId, stored.password, stored.automatic);
        m_accounts.setLanguage(window.language());
        connectLogin(window);
    }

    void saveAtExit() override { m_remembered.save(m_accounts.controller().CurrentLogin()); }

private:
    void connectLogin(CNorveloDlg& window)
    {
        window.onServerLinkUp = [this] { m_accounts.onServerLinkUp(); };
        window.doLogin = [this] { m_accounts.controller().DoLogin(); };
        window.messageHandlers[UiMsg::WM_LOGIN_RESULT] = [this](const UiMessage& m) {
            m_accounts.onLoginResult(static_cast<int>(m.wParam));
            return std::intptr_t{1};
        };
        window.messageHandlers[UiMsg::WM_ACCOUNT_RESULT] = [this](const UiMessage& m) {
            m_accounts.onAccountResult(static_cast<int>(m.wParam));
            return std::intptr_t{1};
        };
        window.messageHandlers[UiMsg::WM_PASSWORD_RESULT] = [this](const UiMessage& m) {
            m_accounts.onPasswordResult(static_cast<int>(m.wParam));
            return std::intptr_t{1};
        };
        window.commandHandlers[toInt(CommandId::LoginAsNewUser)] = [this] {
            m_accounts.reLoginAsNewUser();
        };
        window.commandHandlers[toInt(CommandId::ChangePassword)] = [this] {
            m_accounts.changePassword();
        };

        QObject::connect(&m_accounts, &AccountsWindows::titleRequested, &window,
                         [&window](const QString& title) { window.setWindowTitle(title); });
        QObject::connect(&m_accounts, &AccountsWindows::statusTextRequested, &window,
                         [&window](const QString& text) {
                             window.statusBarCtrl()->setStatusText(text);
                         });
        QObject::connect(&m_accounts, &AccountsWindows::loginSucceeded, &window,
                         [&window](const QString&) {
                             window.handleUiMessage(UiMessage{UiMsg::WM_LOGGED_IN, 0, 0, {}});
                         });
        QObject::connect(&m_accounts, &AccountsWindows::shutdownRequested, &window,
                         [&window] { window.requestShutdown(QDialog::Rejected); });
    }

    EngineAccountsBackend m_backend;
    RememberedLogin m_remembered;
    AccountsWindows m_accounts;
};

} // namespace

std::unique_ptr<WindowParts> MakeAppParts(CNorveloDlg& window, ShellEngine& engine)
{
    return std::make_unique<AppParts>(window, engine);
}

} // namespace norvelo
