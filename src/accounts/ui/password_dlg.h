// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/password_change.h"
#include "res/ui_language.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvelo {

// Changing the password: the current one and the new one twice. The dialog stays open after
// the server's answer, which its message line shows.
class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    using ChangedFn = std::function<void(std::u16string_view newPassword)>;

    CPasswordDlg(AccountsBackend& backend, ChangedFn onChanged, QWidget* parent = nullptr);
    ~CPasswordDlg() override;

    void SetLanguage(UiLanguage lang);
    // WM_PASSWORD_RESULT while the dialog is open.
    void OnPasswordReply(int result);

    bool waiting() const { return m_change.waiting(); }
    QString messageText() const;

public slots:
    void open() override;
    int exec() override;
    void done(int result) override;
    // Closing is refused while a request is out (its answer or time-out comes within 8 s).
    void reject() override;

private:
    void OnApply();
    void applyTexts();
    void opened();
    void setButtonsEnabled(bool enabled);

    PasswordChange m_change;
    ChangedFn m_onChanged;
    UiLanguage m_lang = UiLanguage::Japanese;
    bool m_live = false;

    QLabel* m_message;
    QLabel* m_labels[3];
    QLineEdit* m_current;
    QLineEdit* m_new;
    QLineEdit* m_repeat;
    QPushButton* m_apply;
    QPushButton* m_close;
};

} // namespace norvelo
