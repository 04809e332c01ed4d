// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/account_creation.h"
#include "res/ui_language.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvelo {

// Creating an account: the id, the password twice and optional personal details. Ends with
// OK once the server has created the account. The fields keep their values between runs.
class CAccountDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAccountDlg(AccountsBackend& backend, QWidget* parent = nullptr);
    ~CAccountDlg() override;

    void SetLanguage(UiLanguage lang);
    // The record of what the fields hold (the id and the password as they are sent).
    AccountRecord FillAccountRecord() const;

    // WM_ACCOUNT_RESULT while the dialog is open.
    void OnAccountReply(int result);

    bool waiting() const { return m_creation.waiting(); }
    QString messageText() const;

public slots:
    void open() override;
    int exec() override;
    void done(int result) override;

private:
    void OnCreateAccount();
    void applyTexts();
    AccountForm form() const;
    void filter(QLineEdit* edit, std::u16string (*rule)(std::u16string));
    void setMessage(int textId);
    void opened();

    AccountCreation m_creation;
    UiLanguage m_lang = UiLanguage::Japanese;
    bool m_live = false;

    QLabel* m_message;
    QLineEdit* m_userId;
    QLineEdit* m_password;
    QLineEdit* m_repeat;
    QLineEdit* m_name;
    QComboBox* m_sex;
    QDateEdit* m_birthday;
    QLineEdit* m_phone;
    QComboBox* m_language;
    QLineEdit* m_mail;
    QLabel* m_labels[9];
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

} // namespace norvelo
