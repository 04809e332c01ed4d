// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/ui/login_dlg.h"

#include "accounts/accounts_texts.h"
#include "accounts/ui/account_dlg.h"
#include "accounts/ui/accounts_control_ids.h"
#include "controls/dialog_kit.h"
#include "controls/logo_static.h"
#include "engine/user_id.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <span>

namespace norvelo {

namespace {

namespace t = accounts_text;
namespace c = accounts_ctl;

// The dialog builds its widgets once and then acts as a passive view. Clicking Login only emits
// the field values, and the outcome comes back through setMessage() and setState(). Creating an
// account runs in a child dialog, the one user of the backend passed in here; when that dialog is
// accepted, its id and password are copied into the login fields. The message is kept as a text
// id, so a change of language can show it again.
constexpr int kLogoBitmap = 425;

} // namespace

CLoginDlg::CLoginDlg(AccountsBackend& backend, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CLoginDlg"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    // Created once and kept for the life of this dialog, which owns it as its parent. It stays
    // hidden until OnNewAccount() opens it.
    m_account = new CAccountDlg(backend, this);
    m_message = makeMessageLine(this, c::kLoginMessage);
    m_userIdLabel = named(new QLabel(this), c::kLoginUserIdLabel);
    m_passwordLabel = named(new QLabel(this), c::kLoginPasswordLabel);
    m_userId = named(new QLineEdit(this), c::kLoginUserId);
    m_userId->setMaxLength(16);
    m_password = makePasswordEdit(this, c::kLoginPassword, 16);
    m_save = named(new QCheckBox(this), c::kLoginSave);
    m_login = named(new QPushButton(this), c::kOk);
    m_newAccount = named(new QPushButton(this), c::kLoginNewAccount);
    m_cancel = named(new QPushButton(this), c::kCancel);
    m_logo = named(new CLogoStatic(this), c::kLoginLogo);
    m_logo->setBitmap(kLogoBitmap);
    m_login->setDefault(true);

    auto* group = new QGroupBox(this);
    auto* fields = new QFormLayout(group);
    fields->addRow(m_userIdLabel, m_userId);
    fields->addRow(m_passwordLabel, m_password);
    fields->addRow(m_save);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_login);
    buttons->addWidget(m_newAccount);
    buttons->addWidget(m_cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_logo);
    top->addWidget(m_message);
    top->addWidget(group);
    top->addLayout(buttons);

    connect(m_login, &QPushButton::clicked, this, &CLoginDlg::OnLogin);
    connect(m_newAccount, &QPushButton::clicked, this, &CLoginDlg::OnNewAccount);
    connect(m_cancel, &QPushButton::clicked, this, &CLoginDlg::reject);
    // Editing the id or the password makes Login available again after a refusal.
    connect(m_userId, &QLineEdit::textEdited, this, [this] { m_login->setEnabled(true); });
    // textEdited reports changes made by the user but not setText(), so filling the fields from
    // SetCredentials() leaves the button's state alone.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_login->setEnabled(true); });
    connect(m_account, &QDialog::finished, this, &CLoginDlg::OnAccountDialogFinished);
    // This comes last because it writes to the labels and buttons made above. With m_messageId
    // still 0 it also puts the welcome text on the message line.
    applyTexts();
}

CLoginDlg::~CLoginDlg() = default;

void CLoginDlg::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    applyTexts();
}

void CLoginDlg::applyTexts()
{
    setWindowTitle(textOf(t::kLogin, m_lang));
    m_userIdLabel->setText(textOf(t::kUserIdLabel, m_lang));
    m_passwordLabel->setText(textOf(t::kPasswordLabel, m_lang));
    m_save->setText(textOf(t::kSaveLogin, m_lang));
    m_login->setText(textOf(t::kLogin, m_lang));
    m_newAccount->setText(textOf(t::kNewAccount, m_lang));
    m_cancel->setText(textOf(t::kCancel, m_lang));
    // Looks the current message up again by its id, so that it follows the new language.
    setMessage(m_messageId);
}

void CLoginDlg::SetCredentials(const QString& userId, const QString& password)
{
    m_userId->setText(userId);
    m_password->setText(password);
}

QString CLoginDlg::GetUserId() const
{
    return m_userId->text();
}

QString CLoginDlg::GetPassword() const
{
    return m_password->text();
}

bool CLoginDlg::GetSaveFlag() const
{
    return m_save->isChecked();
}

void CLoginDlg::setMessage(int textId)
{
    // The id is stored as given and 0 is replaced only for the lookup. After setMessage(0), a
    // change to English therefore shows the English welcome text.
    m_messageId = textId;
    m_message->setText(textOf(textId == 0 ? t::kLoginWelcome : textId, m_lang));
}

QString CLoginDlg::messageText() const
{
    return m_message->text();
}

void CLoginDlg::setState(LoginDialogState state)
{
    switch (state) {
    case LoginDialogState::Ready:
        m_login->setEnabled(true);
        m_newAccount->setEnabled(true);
        m_cancel->setEnabled(true);
        break;
    case LoginDialogState::Waiting:
        m_login->setEnabled(false);
        m_newAccount->setEnabled(false);
        m_cancel->setEnabled(true);
        break;
    // Login stays off until the user edits a field, since the same values were just refused.
    // Creating an account remains possible.
    case LoginDialogState::Refused:
        m_login->setEnabled(false);
        m_newAccount->setEnabled(true);
        m_cancel->setEnabled(true);
        break;
    }
}

void CLoginDlg::OnLogin()
{
    emit loginRequested(m_userId->text(), m_password->text(), m_save->isChecked());
}

void CLoginDlg::OnNewAccount()
{
    m_account->SetLanguage(m_lang);
    // open() returns at once. The outcome arrives later in OnAccountDialogFinished(), through the
    // connection made in the constructor.
    m_account->open();
}

void CLoginDlg::OnAccountDialogFinished(int result)
{
    // finished() is also emitted on a cancel, which must leave the fields, the message and the
    // buttons as they were.
    if (result != QDialog::Accepted)
        return;
    setMessage(0);
    AccountRecord r = m_account->FillAccountRecord();
    m_userId->setText(fromU16(UserIdToWide(r.UserId)));
    // All 16 bytes may be used: the field then has no terminator.
    std::u16string password = UserIdToWide(std::span<const std::uint8_t>(r.Password));
    m_password->setText(fromU16(password));
    // Assigning the same length overwrites the characters in place. This and the next line clear
    // the two local copies; the password field keeps its own text.
    password.assign(password.size(), u'\0');
    r.Password.fill(0);
    // setText() does not emit textEdited, so after a refusal Login would stay disabled without
    // this call.
    setState(LoginDialogState::Ready);
    m_login->setFocus();
}

} // namespace norvelo
