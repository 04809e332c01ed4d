// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/add_friend_dlg.h"

#include "controls/dialog_kit.h"
#include "friends/friend_requests.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelo {

namespace {

constexpr int kLabelId = 313;
constexpr int kEditId = 912;
constexpr int kCaptionText = 13535; // its row also holds the Japanese and Chinese captions
constexpr int kLabelText = 13536;
constexpr int kBadIdText = 108;

} // namespace

CAddFriendDlg::CAddFriendDlg(QWidget* parent)
    : QDialog(parent)
    , m_label(named(new QLabel(this), kLabelId))
    , m_edit(named(new QLineEdit(this), kEditId))
    , m_ok(named(new QPushButton(QStringLiteral("OK"), this), 1))
    , m_exit(named(new QPushButton(QStringLiteral("Exit"), this), 2))
{
    setObjectName(QStringLiteral("dlg_314"));
    m_edit->setMaxLength(kEditLimit);
    m_ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &CAddFriendDlg::OnAdd);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    applyTexts();
}

void CAddFriendDlg::SetLanguage(UiLanguage lang)
{
    m_lang = lang;
    applyTexts();
}

void CAddFriendDlg::applyTexts()
{
    // The OK and Exit buttons keep their texts in every language.
    setWindowTitle(textOf(kCaptionText, m_lang));
    m_label->setText(textOf(kLabelText, m_lang));
}

QMessageBox* CAddFriendDlg::messageBox() const
{
    return m_box && m_box->isVisible() ? m_box : nullptr;
}

void CAddFriendDlg::OnAdd()
{
    const std::u16string text = toU16(m_edit->text());
    // Only a whole user id is taken: an entry that would have to be cut or folded names
    // someone else.
    if (CheckAddFriendInput(text)) {
        if (!m_box) {
            m_box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok,
                                    this);
        }
        m_box->setText(textOf(kBadIdText, m_lang));
        m_box->open();
        return;
    }
    if (onAddId)
        onAddId(text);
    accept();
}

} // namespace norvelo
