// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/document_dialogs.h"

#include "controls/ui_text.h"
#include "res/resource_images.h"
#include "whiteboard/document_password.h"
#include "whiteboard/whiteboard_document.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvelo {

namespace {

// Builds the four dialogs in code, with their texts taken from the string table or from literals
// by UI language. The three that ask something share buttonRow, which ties the buttons to accept
// and reject, so a caller reads the title, the check box state or the password once the dialog is
// accepted. Two of them watch their field while it is edited: the title dialog keeps OK disabled
// without a title, and the password dialog empties a field that is not allowed.
QString pick(UiLanguage lang, const char* ja, const char* en, const char* zh)
{
    switch (lang) {
    case UiLanguage::English:
        return QString::fromUtf8(en);
    case UiLanguage::Chinese:
        return QString::fromUtf8(zh);
    default:
        return QString::fromUtf8(ja);
    }
}

// The numeric id becomes the object name, so id 1144 can be found as ctl_1144.
void setId(QWidget* w, int id)
{
    w->setObjectName(QStringLiteral("ctl_%1").arg(id));
}

// The returned row has no parent yet. The caller must add it to a layout, which then owns it.
QHBoxLayout* buttonRow(QDialog* dlg, QPushButton* ok, QPushButton* cancel)
{
    setId(ok, 1);
    setId(cancel, 2);
    // Enter in a text field presses the default button, and does nothing while that button is
    // disabled.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace

CWaitNotify::CWaitNotify(UiLanguage lang, QWidget* parent)
    : QDialog(parent)
{
    auto* text = new QLabel(uiString(1020, lang), this);
    setId(text, 1144);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    // Not modal, so show() leaves the other windows usable while the box is up.
    setModal(false);
}

CWbFileNameSetDlg::CWbFileNameSetDlg(UiLanguage lang, QWidget* parent)
    : QDialog(parent)
{
    m_label = new QLabel(this);
    setId(m_label, 1114);
    m_edit = new QLineEdit(this);
    setId(m_edit, 1100);
    // A longer title would not fit the published list.
    m_edit->setMaxLength(static_cast<int>(kMaxTitleChars));
    m_show = new QCheckBox(this);
    setId(m_show, 1111);
    m_showLabel = new QLabel(this);
    setId(m_showLabel, 1112);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_label, 0, 0);
    grid->addWidget(m_edit, 0, 1);
    auto* showRow = new QHBoxLayout;
    showRow->addWidget(m_show);
    showRow->addWidget(m_showLabel);
    showRow->addStretch();
    grid->addLayout(showRow, 1, 1);
    grid->addLayout(buttonRow(this, m_ok, m_cancel), 2, 0, 1, 2);

    // textChanged, unlike textEdited, also reports text set from code, so the controls follow the
    // field however it is filled.
    connect(m_edit, &QLineEdit::textChanged, this, &CWbFileNameSetDlg::titleEdited);
    connect(m_show, &QCheckBox::toggled, this, [this](bool on) { m_open = on; });
    setLanguage(lang);
    // An empty new field has sent no textChanged, so this call disables the check box, its label
    // and OK at the start.
    titleEdited(QString());
}

void CWbFileNameSetDlg::setLanguage(UiLanguage lang)
{
    const QString caption = uiString(1001, lang);
    setWindowTitle(caption);
    m_label->setText(caption);
    m_showLabel->setText(uiString(1002, lang));
    m_cancel->setText(uiString(13507, lang));
}

void CWbFileNameSetDlg::titleEdited(const QString& text)
{
    const bool any = !text.isEmpty();
    m_show->setEnabled(any);
    m_showLabel->setEnabled(any);
    m_ok->setEnabled(any);
}

QString CWbFileNameSetDlg::title() const
{
    return m_edit->text();
}

QString CWbMyFileDel::question(const QString& documentTitle, UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::English:
        // The two-argument arg() fills both markers in one pass, so a title that itself contains
        // %2 is shown unchanged.
        return QStringLiteral("<%1>\n%2")
            .arg(documentTitle, QStringLiteral("Do you wont to delete this file?"));
    case UiLanguage::Chinese:
        return QStringLiteral("<%1>\n%2").arg(documentTitle, uiStringById(1204));
    default:
        // Japanese keeps the title and the question on one line: the title A gives <A>を削除しますか。 The
        // other languages break the line after the bracket.
        return QStringLiteral("<%1>%2").arg(documentTitle, QString::fromUtf8("を削除しますか。"));
    }
}

CWbMyFileDel::CWbMyFileDel(const QString& documentTitle, UiLanguage lang, QWidget* parent)
    : QDialog(parent)
{
    setWindowIcon(ResourceImages::icon(IconId::Application));
    // Chinese takes its caption from the string table, so the empty last argument of pick is never
    // shown.
    setWindowTitle(lang == UiLanguage::Chinese ? uiStringById(13019)
                                               : pick(lang, "文書削除", "Delete document", ""));
    auto* text = new QLabel(question(documentTitle, lang), this);
    setId(text, 1145);
    // Without plain text the label would guess the format, and a title in angle brackets could be
    // taken for a markup tag and vanish.
    text->setTextFormat(Qt::PlainText);
    auto* ok = new QPushButton(pick(lang, "削除", "Delete", "削除"), this);
    auto* cancel = new QPushButton(pick(lang, "キャンセル", "Cancel", "取消"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttonRow(this, ok, cancel));
}

CWbPwdSetDlg::CWbPwdSetDlg(UiLanguage lang, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(lang == UiLanguage::Chinese ? uiStringById(13018)
                                               : pick(lang, "パスワード設定", "Set password", ""));
    auto* label = new QLabel(uiString(1019, lang), this);
    setId(label, 1116);
    m_edit = new QLineEdit(this);
    setId(m_edit, 1115);
    m_edit->setEchoMode(QLineEdit::Password);
    // A character outside the allowed set, or one too many, empties the whole field.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // clear() sends textChanged but not textEdited, so this handler does not call itself.
        if (!DocumentPasswordAllowed(text.toStdU16String()))
            m_edit->clear();
    });
    auto* ok = new QPushButton(
        lang == UiLanguage::Chinese ? uiStringById(12861) : pick(lang, "設定", "OK", ""), this);
    auto* cancel = new QPushButton(uiString(13507, lang), this);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_edit);
    layout->addLayout(row);
    layout->addLayout(buttonRow(this, ok, cancel));
}

QString CWbPwdSetDlg::password() const
{
    return m_edit->text();
}

} // namespace norvelo
