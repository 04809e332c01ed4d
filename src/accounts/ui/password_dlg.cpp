// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/ui/password_dlg.h"

#include "accounts/accounts_texts.h"
#include "accounts/credential_rules.h"
#include "accounts/ui/accounts_control_ids.h"
#include "controls/dialog_kit.h"
#include "res/resource_images.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelo {

namespace {

namespace t = accounts_text;
namespace c = accounts_ctl;

// The dialog collects the three passwords and leaves the decisions to m_change, a PasswordChange.
// Apply either shows a message at once or, when there is none, disables both buttons until
// OnPasswordReply() brings the answer. PasswordChange is told of each opening and closing, and
// m_live keeps those two calls paired. When a reply reports a change, the new password is passed
// to the callback given at construction.
constexpr int kAppIcon = 301;

} // namespace

CPasswordDlg::CPasswordDlg(AccountsBackend& backend, ChangedFn onChanged, QWidget* parent)
    : QDialog(parent)
    , m_change(backend)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("CPasswordDlg"));
    setWindowIcon(ResourceImages::icon(kAppIcon));
    m_message = named(new QLabel(this), c::kPasswordMessage);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_labels[0] = named(new QLabel(this), c::kPasswordCurrentLabel);
    m_labels[1] = named(new QLabel(this), c::kPasswordNewLabel);
    m_labels[2] = named(new QLabel(this), c::kPasswordRepeatLabel);
    m_current = makePasswordEdit(this, c::kPasswordCurrent, 16);
    m_new = makePasswordEdit(this, c::kPasswordNew, 16);
    m_repeat = makePasswordEdit(this, c::kPasswordRepeat, 16);
    m_apply = named(new QPushButton(this), c::kOk);
    m_close = named(new QPushButton(this), c::kCancel);
    m_apply->setDefault(true);

    auto* group = named(new QGroupBox(this), c::kPasswordGroup);
    auto* fields = new QFormLayout(group);
    fields->addRow(m_labels[0], m_current);
    fields->addRow(m_labels[1], m_new);
    fields->addRow(m_labels[2], m_repeat);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_apply);
    buttons->addWidget(m_close);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_message);
    top->addWidget(group);
    top->addLayout(buttons);

    connect(m_apply, &QPushButton::clicked, this, &CPasswordDlg::OnApply);
    connect(m_close, &QPushButton::clicked, this, &CPasswordDlg::reject);
    applyTexts();
}

CPasswordDlg::~CPasswordDlg() = default;

void CPasswordDlg::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    applyTexts();
}

void CPasswordDlg::applyTexts()
{
    setWindowTitle(textOf(t::kPasswordCaption, m_lang));
    m_message->setText(textOf(t::kPasswordHeading, m_lang));
    m_labels[0]->setText(textOf(t::kCurrentPassword, m_lang));
    m_labels[1]->setText(textOf(t::kNewPassword, m_lang));
    m_labels[2]->setText(textOf(t::kRepeatPassword, m_lang));
    m_apply->setText(textOf(t::kApply, m_lang));
    m_close->setText(textOf(t::kClose, m_lang));
}

QString CPasswordDlg::messageText() const
{
    return m_message->text();
}

void CPasswordDlg::opened()
{
    // A second open() on a dialog that is already open must not restart m_change or enable the
    // buttons while a request is out.
    if (m_live)
        return;
    m_live = true;
    m_change.opened();
    setButtonsEnabled(true);
}

void CPasswordDlg::open()
{
    // Runs before the dialog is shown, so m_change and the buttons are ready for the first click.
    // exec() keeps the same order.
    opened();
    QDialog::open();
}

int CPasswordDlg::exec()
{
    opened();
    return QDialog::exec();
}

void CPasswordDlg::done(int result)
{
    // accept() and reject() both end here. The flag limits closed() to one call per opening, even
    // if done() is called again on a closed dialog.
    if (m_live) {
        m_live = false;
        m_change.closed();
    }
    QDialog::done(result);
}

void CPasswordDlg::reject()
{
    // Disabling the Close button does not cover Escape or the title bar's close box. Both come
    // through reject(), so the test is needed here too.
    if (m_change.waiting())
        return;
    QDialog::reject();
}

void CPasswordDlg::setButtonsEnabled(bool enabled)
{
    m_apply->setEnabled(enabled);
    m_close->setEnabled(enabled);
}

void CPasswordDlg::OnApply()
{
    std::u16string current = toU16(m_current->text());
    std::u16string next = toU16(m_new->text());
    std::u16string repeated = toU16(m_repeat->text());
    const PasswordChange::Outcome out = m_change.apply(current, next, repeated);
    // The local copies are wiped before the outcome is looked at, so that the early returns below
    // cannot skip it.
    WipeText(current);
    WipeText(next);
    WipeText(repeated);
    if (!out.handled)
        return;
    // A message at this point means there is no reply to wait for, so the buttons stay enabled and
    // the user can correct the fields and try again.
    if (out.message != 0) {
        m_message->setText(textOf(out.message, m_lang));
        return;
    }
    setButtonsEnabled(false);
}

void CPasswordDlg::OnPasswordReply(int result)
{
    // A result that m_change does not handle leaves the message and the buttons untouched.
    const PasswordChange::Outcome out = m_change.onResult(result);
    if (!out.handled)
        return;
    m_message->setText(out.message == 0 ? QString() : textOf(out.message, m_lang));
    setButtonsEnabled(true);
    // The callback is tested because calling an empty std::function throws. It runs last, when the
    // dialog already shows the outcome and can be used again.
    if (out.changed && m_onChanged)
        m_onChanged(m_change.changedPassword());
}

} // namespace norvelo
