// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/login_controller.h"
#include "accounts/ui/login_dlg.h"
#include "accounts/ui/password_dlg.h"
#include "res/ui_language.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace norvelo {

class RememberedLogin;

// The login, account and password windows as the main window sees them: it runs the login
// controller, shows the dialogs without nested event loops, and routes the engine's replies
// to whichever dialog is open. UI thread.
class AccountsWindows : public QObject, private LoginView {
    Q_OBJECT
public:
    // `remembered` (optional) is asked about the keyring when the user ticks the save box.
    AccountsWindows(AccountsBackend& backend, QWidget* mainWindow = nullptr,
                    RememberedLogin* remembered = nullptr);
    ~AccountsWindows() override;

    LoginController& controller() { return m_controller; }
    // The language the next dialog opens in.
    void setLanguage(UiLanguage lang) { m_lang = lang; }

    // ---- What the main window calls.
    void onServerLinkUp() { m_controller.OnServerLinkUp(); }               // WM_SERVER_LINK_UP
    void pollLogin() { m_controller.PollLogin(); }                         // each polling step
    void onLoginResult(int result) { m_controller.OnLoginResult(result); } // WM_LOGIN_RESULT
    void onAccountResult(int result);                                      // WM_ACCOUNT_RESULT
    void onPasswordResult(int result);                                     // WM_PASSWORD_RESULT
    void reLoginAsNewUser() { m_controller.ReLoginAsNewUser(); }           // menu 605
    void changePassword();                                                 // menu 1213

    CLoginDlg* loginDialog() const { return m_login; }
    CPasswordDlg* passwordDialog() const { return m_password; }

signals:
    // "Norvelo - <id>" for the main window's title.
    void titleRequested(const QString& title);
    // Status-bar pane 0 shows the logging-in text.
    void statusTextRequested(const QString& text);
    // WM_LOGGED_IN: a login through the dialog succeeded.
    void loginSucceeded(const QString& userId);
    // The first login dialog was cancelled before any reply: shut down and end the main
    // window with Cancel, so that the remembered login is not written back.
    void shutdownRequested();

private:
    void showLoginDialog(std::u16string_view userId, std::u16string_view password,
                         int message) override;
    void setLoginMessage(int textId) override;
    void setLoginDialogState(LoginDialogState state) override;
    void closeLoginDialog() override;
    void automaticLoginSent(std::u16string_view userId, bool showLoggingIn) override;
    void loggedIn(std::u16string_view userId) override;
    void shutDownWithoutSaving() override;

    AccountsBackend& m_backend;
    QPointer<QWidget> m_mainWindow;
    QPointer<RememberedLogin> m_remembered;
    LoginController m_controller;
    UiLanguage m_lang = UiLanguage::Japanese;
    QPointer<CLoginDlg> m_login;
    QPointer<CPasswordDlg> m_password;
    bool m_saveTicked = false;
};

} // namespace norvelo
