// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/login_controller.h"
#include "res/ui_language.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvelo {

class CAccountDlg;
class CLogoStatic;

// The login dialog: the id, the password and the save check box, with buttons for logging in,
// creating an account and cancelling. It checks and sends nothing itself: Login hands the
// fields to the login controller, which answers through the setters below.
class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoginDlg(AccountsBackend& backend, QWidget* parent = nullptr);
    ~CLoginDlg() override;

    void SetLanguage(UiLanguage lang);
    void SetCredentials(const QString& userId, const QString& password);
    QString GetUserId() const;
    QString GetPassword() const;
    bool GetSaveFlag() const;

    // The message line: a text id, 0 for the welcome text.
    void setMessage(int textId);
    QString messageText() const;
    void setState(LoginDialogState state);

    CAccountDlg* accountDialog() const { return m_account; }

signals:
    // Login was clicked with these field values.
    void loginRequested(const QString& userId, const QString& password, bool save);

private:
    void OnLogin();
    void OnNewAccount();
    void OnAccountDialogFinished(int result);
    void applyTexts();

    UiLanguage m_lang = UiLanguage::Japanese;
    int m_messageId = 0;
    CAccountDlg* m_account;
    QLabel* m_message;
    QLabel* m_userIdLabel;
    QLabel* m_passwordLabel;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QCheckBox* m_save;
    QPushButton* m_login;
    QPushButton* m_newAccount;
    QPushButton* m_cancel;
    CLogoStatic* m_logo;
};

} // namespace norvelo
