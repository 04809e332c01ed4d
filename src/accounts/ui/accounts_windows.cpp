// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/ui/accounts_windows.h"

#include "accounts/accounts_texts.h"
#include "accounts/ui/account_dlg.h"
#include "accounts/ui/login_dlg.h"
#include "accounts/ui/password_dlg.h"
#include "accounts/ui/remembered_login.h"
#include "controls/dialog_kit.h"
#include "controls/ui_text.h"

#include <QMessageBox>

namespace norvelo {

// Shows the login and password dialogs and stands between them and the LoginController, which
// calls back through the LoginView methods. The user's answers travel from a dialog to the
// controller, and server results are passed to the dialog they concern, or dropped if it is not
// there. Effects on the main window are emitted as signals. Without a RememberedLogin, the keyring
// notice and the probe after a login are left out.
AccountsWindows::AccountsWindows(AccountsBackend& backend, QWidget* mainWindow,
                                 RememberedLogin* remembered)
    : m_backend(backend)
    , m_mainWindow(mainWindow)
    , m_remembered(remembered)
    , m_controller(backend, *this)
{
    if (m_remembered) {
        connect(m_remembered, &RememberedLogin::keyringUnavailable, this, [this] {
            // Opened without a nested event loop, so the signal's sender carries on at once; the
            // box deletes itself when closed.
            auto* box = new QMessageBox(QMessageBox::Information, uiStringById(57344),
                                        RememberedLogin::keyringNoticeText(m_lang), QMessageBox::Ok,
                                        m_mainWindow);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
    }
}

// The login dialog has no parent that would delete it. Both dialogs call back into this object and
// its controller, so they must go while m_controller still exists, which it does until this body
// has ended.
AccountsWindows::~AccountsWindows()
{
    delete m_login;
    delete m_password;
}

void AccountsWindows::showLoginDialog(std::u16string_view userId, std::u16string_view password,
                                      int message)
{
    // An existing dialog is reused, and the connections are made only on creation; connecting
    // again would send each Login press to the controller twice.
    if (!m_login) {
        // Without a parent, like the program's other top-level dialogs before the main
        // window is shown.
        m_login = new CLoginDlg(m_backend, nullptr);
        m_login->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_login, &CLoginDlg::loginRequested, this,
                [this](const QString& id, const QString& pw, bool save) {
                    // Kept for closeLoginDialog(), which runs only after the server's answer, when
                    // this call is long over.
                    m_saveTicked = save;
                    std::u16string typed = toU16(pw);
                    m_controller.OnDialogLogin(toU16(id), typed, save);
                    // Overwrites the local copy of the password. The controller was given a view
                    // of it, so it must have copied what it needs before returning.
                    typed.assign(typed.size(), u'\0');
                });
        connect(m_login, &QDialog::rejected, this, [this] { m_controller.OnDialogCancelled(); });
    }
    // Also done for a reused dialog, so that it starts with the current language, the given
    // credentials and enabled buttons.
    m_login->SetLanguage(m_lang);
    m_login->SetCredentials(fromU16(userId), fromU16(password));
    m_login->setMessage(message);
    m_login->setState(LoginDialogState::Ready);
    m_login->open();
}

void AccountsWindows::setLoginMessage(int textId)
{
    if (m_login)
        m_login->setMessage(textId);
}

void AccountsWindows::setLoginDialogState(LoginDialogState state)
{
    if (m_login)
        m_login->setState(state);
}

void AccountsWindows::closeLoginDialog()
{
    // Not 0, as QDialog would then emit rejected, and the connection above would report a
    // successful login as cancelled.
    if (m_login)
        m_login->done(960);
    // Only a login whose save box was ticked will need the keyring, so others cause no probe.
    if (m_saveTicked && m_remembered)
        m_remembered->probe();
}

void AccountsWindows::automaticLoginSent(std::u16string_view userId, bool showLoggingIn)
{
    emit titleRequested(QStringLiteral("Norvelo - ") + fromU16(userId));
    if (showLoggingIn)
        emit statusTextRequested(textOf(accounts_text::kLoggingIn, m_lang));
}

void AccountsWindows::loggedIn(std::u16string_view userId)
{
    const QString id = fromU16(userId);
    emit titleRequested(QStringLiteral("Norvelo - ") + id);
    emit loginSucceeded(id);
}

void AccountsWindows::shutDownWithoutSaving()
{
    emit shutdownRequested();
}

void AccountsWindows::onAccountResult(int result)
{
    // The account dialog is reached through the login dialog, so a reply that comes when that is
    // gone has no receiver and is dropped.
    if (m_login)
        m_login->accountDialog()->OnAccountReply(result);
}

void AccountsWindows::onPasswordResult(int result)
{
    if (m_password)
        m_password->OnPasswordReply(result);
}

void AccountsWindows::changePassword()
{
    // One password window at a time: a repeated command leaves the open one, with its typed text
    // and any request, untouched.
    if (m_password)
        return;
    // The callback hands a changed password to the controller, so that later logins of this run
    // use it.
    m_password = new CPasswordDlg(
        m_backend, [this](std::u16string_view pw) { m_controller.OnPasswordChanged(pw); },
        m_mainWindow);
    m_password->setAttribute(Qt::WA_DeleteOnClose);
    m_password->SetLanguage(m_lang);
    m_password->open();
}

} // namespace norvelo
