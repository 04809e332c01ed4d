// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/ui/accounts_feature.h"

#include "accounts/ui/login_dlg.h"
#include "accounts/ui/password_dlg.h"
#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/custom_status_bar.h"
#include "shell/norvelo_dlg.h"

#include <QDialog>
#include <QSettings>

namespace norvelo {

// Connects the account windows to the main window and the engine. Results, menu commands and link
// events come in from the main window and are passed to AccountsWindows or its controller; title,
// status text, login success and shutdown go back out through signals. The remembered login is
// loaded on first need by whichever entry point comes first, and written back at exit only if it
// was loaded. m_accounts uses m_backend and m_remembered, so both must be declared before it and
// thus outlive it.
AccountsFeature::AccountsFeature(CNorveloDlg& window, Client& client)
    : m_backend(client.engine(), client.serverLink())
    , m_remembered(MakeKeyringStore())
    , m_accounts(m_backend, &window, &m_remembered)
{
    // The remembered login is read when it is first needed, not here: reading the password may
    // wait for the keyring, and the window must not wait for it before its first frame.
    m_accounts.setLanguage(window.language());

    // The window is the context object of each connection, so Qt drops them if the window is
    // destroyed first.
    QObject::connect(&m_accounts, &AccountsWindows::titleRequested, &window,
                     [&window](const QString& title) { window.setWindowTitle(title); });
    QObject::connect(
        &m_accounts, &AccountsWindows::statusTextRequested, &window,
        [&window](const QString& text) { window.statusBarCtrl()->setStatusText(text); });
    QObject::connect(&m_accounts, &AccountsWindows::loginSucceeded, &window,
                     [&window](const QString&) {
                         window.handleUiMessage(UiMessage{UiMsg::WM_LOGGED_IN, 0, 0, {}});
                     });
    QObject::connect(&m_accounts, &AccountsWindows::shutdownRequested, &window,
                     [&window] { window.requestShutdown(QDialog::Rejected); });
}

AccountsFeature::~AccountsFeature() = default;

void AccountsFeature::loadStoredLogin()
{
    if (m_storedLoaded)
        return;
    // Set before the read, which may wait for the keyring, so that a nested call cannot start a
    // second read.
    m_storedLoaded = true;
    const LoginCredentials stored = m_remembered.load();
    m_accounts.controller().SetStoredLogin(stored.userId, stored.password, stored.automatic);
}

// Has to name the same messages as the cases in handleUiMessage(); one missing from either place
// would not reach its window.
std::vector<UiMsg> AccountsFeature::handledMessages() const
{
    return {UiMsg::WM_LOGIN_RESULT, UiMsg::WM_ACCOUNT_RESULT, UiMsg::WM_PASSWORD_RESULT};
}

std::vector<int> AccountsFeature::handledCommands() const
{
    return {toInt(CommandId::LoginAsNewUser), toInt(CommandId::ChangePassword)};
}

// Returns 1 for a message it took and 0 for one that is not its own. wParam carries the result as
// a plain number, which is passed on without a range check.
std::intptr_t AccountsFeature::handleUiMessage(const UiMessage& m)
{
    const int result = static_cast<int>(m.wParam);
    switch (m.msg) {
    case UiMsg::WM_LOGIN_RESULT:
        m_accounts.onLoginResult(result);
        return 1;
    case UiMsg::WM_ACCOUNT_RESULT:
        m_accounts.onAccountResult(result);
        return 1;
    case UiMsg::WM_PASSWORD_RESULT:
        m_accounts.onPasswordResult(result);
        return 1;
    default:
        return 0;
    }
}

void AccountsFeature::handleCommand(int commandId)
{
    // A menu command can come before any connection, so the remembered login may not have been
    // read yet.
    loadStoredLogin();
    if (commandId == toInt(CommandId::LoginAsNewUser))
        m_accounts.reLoginAsNewUser();
    else if (commandId == toInt(CommandId::ChangePassword))
        m_accounts.changePassword();
}

void AccountsFeature::serverLinkUp()
{
    // Must come first: the link-up makes a login pending, and that login needs the remembered id
    // and password in the controller.
    loadStoredLogin();
    m_accounts.onServerLinkUp();
}

void AccountsFeature::loginDue()
{
    loadStoredLogin();
    m_accounts.controller().DoLogin();
}

void AccountsFeature::languageChanged(UiLanguage lang)
{
    m_accounts.setLanguage(lang);
}

void AccountsFeature::saveAtExit()
{
    // Never read means never changed: what is stored stays as it is.
    if (!m_storedLoaded)
        return;
    // Saves the controller's present login, which may differ from the loaded one after a login as
    // another user or a password change.
    m_remembered.save(m_accounts.controller().CurrentLogin());
}

} // namespace norvelo
