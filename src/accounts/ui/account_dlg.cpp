// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/ui/account_dlg.h"

#include "accounts/accounts_texts.h"
#include "accounts/credential_rules.h"
#include "accounts/ui/accounts_control_ids.h"
#include "controls/dialog_kit.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelo {

namespace {

namespace t = accounts_text;
namespace c = accounts_ctl;

// Builds and runs the account creation dialog on top of an AccountCreation object, which does the
// sending and judges the replies. The constructor lays out the widgets once and applyTexts() fills
// in the texts of the current language. open() and exec() both pass through opened(), and done()
// ends the run, so the creation object sees one closed() for each opened(). In between,
// OnCreateAccount() submits the fields and OnAccountReply() either accepts the dialog or shows a
// message and lets the user try again.
constexpr int kLabelTexts[9] = {t::kAccountUserId, t::kAccountPassword, t::kAccountRepeat,
                                t::kAccountName,   t::kAccountSex,      t::kAccountBirthday,
                                t::kAccountPhone,  t::kAccountLanguage, t::kAccountMail};
// Same order as kLabelTexts and the form rows: index 5, for example, is the birthday in all three.
// A new row must be put at the same place in each, and the counts of 9 changed, including that of
// m_labels.
constexpr int kLabelIds[9] = {
    c::kAccountUserIdLabel, c::kAccountPasswordLabel, c::kAccountRepeatLabel,
    c::kAccountNameLabel,   c::kAccountSexLabel,      c::kAccountBirthdayLabel,
    c::kAccountPhoneLabel,  c::kAccountLanguageLabel, c::kAccountMailLabel};

// The star reuses the message line widget; word wrap is switched off because it is a single
// character beside a field.
QLabel* star(QWidget* parent, int id)
{
    QLabel* l = makeMessageLine(parent, id);
    l->setText(QStringLiteral("*"));
    l->setWordWrap(false);
    return l;
}

} // namespace

// Every widget is a child of the dialog, so Qt deletes them with it. The texts come last because
// applyTexts() writes to the labels, both buttons and the sex list, which must exist by then.
CAccountDlg::CAccountDlg(AccountsBackend& backend, QWidget* parent)
    : QDialog(parent)
    , m_creation(backend)
{
    setObjectName(QStringLiteral("CAccountDlg"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);

    m_message = makeMessageLine(this, c::kAccountMessage);
    m_userId = named(new QLineEdit(this), c::kAccountUserId);
    m_userId->setMaxLength(31);
    // The record has room for 16 characters; longer passwords cannot be typed at all.
    m_password = makePasswordEdit(this, c::kAccountPassword, 16);
    m_repeat = makePasswordEdit(this, c::kAccountRepeat, 16);
    m_name = named(new QLineEdit(this), c::kAccountName);
    m_sex = named(new QComboBox(this), c::kAccountSex);
    m_birthday = named(new QDateEdit(QDate::currentDate(), this), c::kAccountBirthday);
    m_birthday->setCalendarPopup(true);
    m_birthday->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    m_phone = named(new QLineEdit(this), c::kAccountPhone);
    m_language = named(new QComboBox(this), c::kAccountLanguage);
    for (const char* name : {"Chinese", "English", "Japanese", "Korean"})
        m_language->addItem(QString::fromLatin1(name));
    // Adding the first item to an empty combo box selects it. Going back to -1 leaves the language
    // unchosen, and form() then reports languageItem -1 until the user picks one.
    m_language->setCurrentIndex(-1);
    m_mail = named(new QLineEdit(this), c::kAccountMail);
    for (int i = 0; i < 9; ++i)
        m_labels[i] = named(new QLabel(this), kLabelIds[i]);
    m_ok = named(new QPushButton(this), c::kOk);
    m_cancel = named(new QPushButton(this), c::kCancel);
    m_ok->setDefault(true);

    auto* form = new QFormLayout;
    // Puts a field and its star into one row. The row layout has no parent here; it gets one when
    // addRow() takes it into the form.
    auto withStar = [this](QWidget* field, int id) {
        auto* row = new QHBoxLayout;
        row->addWidget(field);
        row->addWidget(star(this, id));
        return row;
    };
    form->addRow(m_labels[0], withStar(m_userId, c::kAccountStarUserId));
    form->addRow(m_labels[1], withStar(m_password, c::kAccountStarPassword));
    form->addRow(m_labels[2], withStar(m_repeat, c::kAccountStarRepeat));
    form->addRow(m_labels[3], m_name);
    form->addRow(m_labels[4], m_sex);
    form->addRow(m_labels[5], m_birthday);
    form->addRow(m_labels[6], m_phone);
    form->addRow(m_labels[7], m_language);
    form->addRow(m_labels[8], m_mail);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* top = new QVBoxLayout(this);
    top->addWidget(m_message);
    top->addLayout(form);
    top->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CAccountDlg::OnCreateAccount);
    connect(m_cancel, &QPushButton::clicked, this, &CAccountDlg::reject);
    // The rules run on every change of the text, so pasted and programmatically set text is
    // filtered as well as typed text.
    connect(m_name, &QLineEdit::textChanged, this, [this] { filter(m_name, FilterName); });
    connect(m_phone, &QLineEdit::textChanged, this, [this] { filter(m_phone, FilterPhone); });
    connect(m_mail, &QLineEdit::textChanged, this, [this] { filter(m_mail, FilterMail); });
    applyTexts();
}

CAccountDlg::~CAccountDlg() = default;

void CAccountDlg::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    applyTexts();
}

// Called by the constructor, by SetLanguage() and at each opening, so it must be repeatable
// without losing what the user has chosen.
void CAccountDlg::applyTexts()
{
    const QString title = textOf(t::kAccountTitle, m_lang);
    setWindowTitle(title);
    // While a request is out, the line keeps its progress message. Otherwise the title text
    // replaces whatever stood there, including an earlier error.
    if (!m_creation.waiting())
        m_message->setText(title);
    for (int i = 0; i < 9; ++i)
        m_labels[i]->setText(textOf(kLabelTexts[i], m_lang));
    m_ok->setText(textOf(t::kAccountCreate, m_lang));
    m_cancel->setText(textOf(t::kCancel, m_lang));
    // Sorted lists show the female item first in all three languages; the stored code is the
    // item's index plus one.
    const int sex = m_sex->currentIndex();
    // clear() drops the selection, hence the saved index. With Male chosen, index 1 is saved, the
    // list is refilled and index 1 selected again, which gives stored code 2. On the first call
    // the list is empty and the index is -1; restoring it undoes the automatic selection of the
    // first added item.
    m_sex->clear();
    m_sex->addItem(textOf(t::kFemale, m_lang));
    m_sex->addItem(textOf(t::kMale, m_lang));
    m_sex->setCurrentIndex(sex);
}

// Applies a rule to the whole text and writes it back only if something was removed or altered.
// setText() fires textChanged again and so re-enters this method; the comparison ends that once
// the rule leaves the text as it is. Writing back also moves the cursor to the end.
void CAccountDlg::filter(QLineEdit* edit, std::u16string (*rule)(std::u16string))
{
    const std::u16string now = toU16(edit->text());
    const std::u16string kept = rule(now);
    if (kept != now)
        edit->setText(fromU16(kept));
}

// Takes the fields as they stand, without checking them. The result holds both passwords in plain
// text, so the caller has to wipe them after use, as both callers here do. A list without a
// selection gives item -1.
AccountForm CAccountDlg::form() const
{
    AccountForm f;
    f.userId = toU16(m_userId->text());
    f.password = toU16(m_password->text());
    f.repeatedPassword = toU16(m_repeat->text());
    f.name = toU16(m_name->text());
    f.phone = toU16(m_phone->text());
    f.mail = toU16(m_mail->text());
    const QDate d = m_birthday->date();
    f.birthday = CalendarDate{d.year(), d.month(), d.day()};
    f.sexItem = m_sex->currentIndex();
    f.languageItem = m_language->currentIndex();
    return f;
}

AccountRecord CAccountDlg::FillAccountRecord() const
{
    AccountForm f = form();
    // The qualification is needed: inside the class the plain name finds this method, not the free
    // function that takes a form.
    AccountRecord r = norvelo::FillAccountRecord(f);
    WipeText(f.password);
    WipeText(f.repeatedPassword);
    return r;
}

void CAccountDlg::setMessage(int textId)
{
    m_message->setText(textOf(textId, m_lang));
}

QString CAccountDlg::messageText() const
{
    return m_message->text();
}

void CAccountDlg::opened()
{
    // A second open() or exec() during the same run must not start the creation object again or
    // reset the message and buttons.
    if (m_live)
        return;
    m_live = true;
    m_creation.opened();
    applyTexts();
    // Set without a condition, because applyTexts() skips the message line while a request is
    // waiting.
    m_message->setText(textOf(t::kAccountTitle, m_lang));
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
}

void CAccountDlg::open()
{
    opened();
    QDialog::open();
}

int CAccountDlg::exec()
{
    opened();
    return QDialog::exec();
}

// accept(), reject() and the close button all end up here, which makes it the one place to close
// the creation object. m_live keeps a repeated done() from closing it twice.
void CAccountDlg::done(int result)
{
    if (m_live) {
        m_live = false;
        m_creation.closed();
    }
    QDialog::done(result);
}

void CAccountDlg::OnCreateAccount()
{
    AccountForm f = form();
    const AccountCreation::Outcome out = m_creation.submit(f);
    WipeText(f.password);
    WipeText(f.repeatedPassword);
    // Only a Message verdict has something to show; for the others the line and the buttons stay
    // as they are.
    if (out.verdict != AccountCreation::Verdict::Message)
        return;
    setMessage(out.message);
    // A message does not by itself mean that the request went out. Only when it did is the create
    // button disabled, against a second submit; after a rejected form it stays enabled for another
    // try. Cancel remains available while waiting.
    if (m_creation.waiting()) {
        m_ok->setEnabled(false);
        m_cancel->setEnabled(true);
    }
}

void CAccountDlg::OnAccountReply(int result)
{
    const AccountCreation::Outcome out = m_creation.onResult(result);
    switch (out.verdict) {
    case AccountCreation::Verdict::Ignored:
        return;
    case AccountCreation::Verdict::Created:
        // accept() goes through done(), so the creation object is closed on this path too.
        accept();
        return;
    case AccountCreation::Verdict::Message:
        setMessage(out.message);
        m_ok->setEnabled(true);
        m_cancel->setEnabled(true);
        return;
    }
}

} // namespace norvelo
