// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/doc_fetch_dlg.h"

#include "controls/control_ids.h"
#include "controls/ui_text.h"
#include "transfer/ui/transfer_texts.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace norvelo {

namespace {

using Text = UiText;

// Shows one document fetch and turns its states into text in three languages. The owner of the
// window drives it through ShowStatus, ShowDocument and SetProgress, and the user's actions leave
// it as the signals passwordEntered and cancelled. The password row opens when a password is
// wanted or refused and closes once data or the document arrives. The last status is remembered,
// so that a language switch can build the status line again.
constexpr Text kCancel{"取消", "Cancel", "キャンセル"};
constexpr Text kInput{"输入", "Input", "入力"};
constexpr Text kPasswordLabel{"密码", "Password :", "パスワード"};
constexpr Text kNameLabel{"文件名   :", "File name  :", "ファイル名前 "};
constexpr Text kSizeLabel{"文件大小 :", "File size  :", "ファイルサイズ"};
constexpr Text kWaiting{"等待给", "Wait for a minute...", "しばらくお待ちください..."};
// The English text ends in a space because the friend's id is put after it; the Chinese and
// Japanese texts take the id in front.
constexpr Text kReceiving{"正在接受文件", "Receiving of file from ", "さんからファイル受信中..."};
constexpr Text kReceived{"接收文件完毕", "File has been received successfully from ",
                         "さんからファイル受信完了"};
constexpr Text kPasswordWanted{"正确输入密码", "Please type password",
                               "パスワードを入力してください"};
constexpr Text kPasswordRefused{"通行号错. 重复密码", "Invalid password. Please type again...",
                                "パスワードが違います。再入力してください"};
// Ours: the fetch failed (no room for the copy, or the owner stopped sending).
constexpr Text kError{"接收文件错误", "Error in receiving of a file from ",
                      "さんからファイル受信エラー"};

// Accepts up to 15 characters, digits and lower-case a to z only. Empty text passes, and it has
// to: clearing the field fires textChanged again, and that second call must end there.
bool passwordTextAllowed(const QString& text)
{
    if (text.size() > 15)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z')))
            return false;
    }
    return true;
}

} // namespace

QString FetchStatusText(FetchStatus status, const QString& friendId, UiLanguage lang)
{
    // For the id "u1001", Received gives "File has been received successfully from u1001" in
    // English and "u1001さんからファイル受信完了" in Japanese.
    auto joined = [&](const Text& t) {
        return lang == UiLanguage::English ? PickText(t, lang) + friendId
                                           : friendId + PickText(t, lang);
    };
    switch (status) {
    case FetchStatus::Waiting:
        return PickText(kWaiting, lang);
    case FetchStatus::Receiving:
        return joined(kReceiving);
    case FetchStatus::Received:
        return joined(kReceived);
    case FetchStatus::Error:
        return joined(kError);
    case FetchStatus::PasswordWanted:
        return PickText(kPasswordWanted, lang);
    case FetchStatus::PasswordRefused:
        return PickText(kPasswordRefused, lang);
    }
    // Reached only by a value outside the enumerators above. With no default case, the compiler
    // can warn when a new status is not handled.
    return {};
}

CWbFileListRecvDlg::CWbFileListRecvDlg(std::u16string friendId, UiLanguage lang, QWidget* parent)
    : QDialog(parent)
    , m_friendId(std::move(friendId))
    , m_lang(lang)
{
    // The same in each language, so Retranslate leaves it alone.
    setWindowTitle(QStringLiteral("Whiteboard file receive"));
    auto* grid = new QGridLayout(this);
    m_status = new QLabel(this);
    // Works on a copy of the label's own palette, so that only the text colour changes.
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_status->setPalette(pal);
    m_status->setWordWrap(true);
    m_passwordLabel = new QLabel(PickText(kPasswordLabel, lang), this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_input = new QPushButton(PickText(kInput, lang), this);
    m_nameLabel = new QLabel(PickText(kNameLabel, lang), this);
    m_title = new QLabel(this);
    m_sizeLabel = new QLabel(PickText(kSizeLabel, lang), this);
    m_size = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_cancel = new QPushButton(PickText(kCancel, lang), this);
    const std::pair<QWidget*, Control> ids[] = {
        {m_status, Status}, {m_passwordLabel, PasswordLabel}, {m_password, PasswordEdit},
        {m_input, Input},   {m_nameLabel, NameLabel},         {m_title, Title},
        {m_size, SizeText}, {m_sizeLabel, SizeLabel},         {m_progress, Progress},
        {m_cancel, Cancel}};
    for (const auto& [w, id] : ids)
        setControlId(w, id);
    grid->addWidget(m_status, 0, 0, 1, 3);
    grid->addWidget(m_passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1);
    grid->addWidget(m_input, 1, 2);
    grid->addWidget(m_nameLabel, 2, 0);
    grid->addWidget(m_title, 2, 1, 1, 2);
    grid->addWidget(m_sizeLabel, 3, 0);
    grid->addWidget(m_size, 3, 1, 1, 2);
    grid->addWidget(m_progress, 4, 0, 1, 3);
    grid->addWidget(m_cancel, 5, 2);
    setMinimumWidth(380);

    m_status->setText(PickText(kWaiting, lang));
    // No status has been shown yet, so there is no password to ask for. The row stays closed until
    // ShowStatus opens it.
    enablePassword(false);
    for (QWidget* w : {static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_title),
                       static_cast<QWidget*>(m_sizeLabel), static_cast<QWidget*>(m_size),
                       static_cast<QWidget*>(m_progress)})
        w->setEnabled(false);
    // Hidden as well as disabled; ShowDocument brings the bar back.
    m_progress->hide();
    connect(m_password, &QLineEdit::textChanged, this, &CWbFileListRecvDlg::OnPasswordChange);
    // An empty field sends nothing. After a password is sent the row stays open with its text
    // until the next status or document changes it, so Input can be pressed again.
    connect(m_input, &QPushButton::clicked, this, [this] {
        if (!m_password->text().isEmpty())
            emit passwordEntered(m_password->text());
    });
    // Goes through the override of reject, as Escape and the window's close button do, so each of
    // these ways out emits cancelled.
    connect(m_cancel, &QPushButton::clicked, this, &CWbFileListRecvDlg::reject);
}

void CWbFileListRecvDlg::enablePassword(bool on)
{
    m_passwordLabel->setEnabled(on);
    m_password->setEnabled(on);
    m_input->setEnabled(on);
}

// One bad character costs the whole entry: pasting "abC1" leaves the field empty because of the
// capital C. A sixteenth character does the same.
void CWbFileListRecvDlg::OnPasswordChange(const QString& text)
{
    // A character that no password holds empties the field, as the password dialog does.
    if (!passwordTextAllowed(text))
        m_password->clear();
}

void CWbFileListRecvDlg::Retranslate(UiLanguage lang)
{
    m_lang = lang;
    m_passwordLabel->setText(PickText(kPasswordLabel, lang));
    m_input->setText(PickText(kInput, lang));
    m_nameLabel->setText(PickText(kNameLabel, lang));
    m_sizeLabel->setText(PickText(kSizeLabel, lang));
    m_cancel->setText(PickText(kCancel, lang));
    // The line is built anew from the remembered status, since the text on screen already has the
    // friend's id joined in. The password row is not touched, so a half-typed password survives.
    m_status->setText(
        m_shownStatus ? FetchStatusText(*m_shownStatus, QString::fromStdU16String(m_friendId), lang)
                      : PickText(kWaiting, lang));
}

void CWbFileListRecvDlg::ShowStatus(FetchStatus status)
{
    m_shownStatus = status;
    m_status->setText(FetchStatusText(status, QString::fromStdU16String(m_friendId), m_lang));
    // Both states empty the field, so a refused password has to be typed anew, and the focus lets
    // the user start at once. Receiving closes the row; the other statuses leave it as it was.
    if (status == FetchStatus::PasswordWanted || status == FetchStatus::PasswordRefused) {
        enablePassword(true);
        m_password->clear();
        m_password->setFocus();
    } else if (status == FetchStatus::Receiving) {
        enablePassword(false);
    }
}

void CWbFileListRecvDlg::ShowDocument(const std::u16string& title, std::uint32_t size)
{
    // The document is known, so the password question is settled, even if no Receiving status came
    // first.
    enablePassword(false);
    m_title->setText(QString::fromStdU16String(title));
    // A size of 0 is not displayed; the field keeps the text it had, which is empty in a new
    // window.
    if (size != 0)
        m_size->setText(transfer::SizeText(size));
    for (QWidget* w : {static_cast<QWidget*>(m_nameLabel), static_cast<QWidget*>(m_title),
                       static_cast<QWidget*>(m_sizeLabel), static_cast<QWidget*>(m_size),
                       static_cast<QWidget*>(m_progress)})
        w->setEnabled(true);
    m_progress->show();
}

void CWbFileListRecvDlg::SetProgress(int percent)
{
    // The range is 0 to 100, and QProgressBar ignores a value outside it, so the bar then stays
    // where it was.
    m_progress->setValue(percent);
}

QString CWbFileListRecvDlg::statusText() const
{
    return m_status->text();
}

QString CWbFileListRecvDlg::password() const
{
    return m_password->text();
}

void CWbFileListRecvDlg::reject()
{
    // Emitted before the base class hides the window, so a directly connected slot still finds it
    // open. Such a slot must not delete the window on the spot, because the next line still uses
    // it; deleteLater is the way.
    emit cancelled();
    QDialog::reject();
}

} // namespace norvelo
