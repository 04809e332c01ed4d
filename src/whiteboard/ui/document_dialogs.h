// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small dialogs of the whiteboard documents: the wait box while a document is unpacked, the
// title of a printed document, the delete confirmation and the password. Each keeps the
// language it was given when it was made.

#include "res/ui_language.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvelo {

class CWaitNotify final : public QDialog {
    Q_OBJECT
public:
    explicit CWaitNotify(UiLanguage lang, QWidget* parent = nullptr);
};

class CWbFileNameSetDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CWbFileNameSetDlg(UiLanguage lang, QWidget* parent = nullptr);

    QString title() const;
    void setLanguage(UiLanguage lang);
    // Whether the new document is to be shown on the whiteboard at once.
    bool openOnWhiteboard() const { return m_open; }

private:
    void titleEdited(const QString& text);

    QLabel* m_label = nullptr;
    QPushButton* m_cancel = nullptr;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_show = nullptr;
    QLabel* m_showLabel = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_open = false;
};

class CWbMyFileDel final : public QDialog {
    Q_OBJECT
public:
    CWbMyFileDel(const QString& documentTitle, UiLanguage lang, QWidget* parent = nullptr);

    // The question as shown, with the title in angle brackets.
    static QString question(const QString& documentTitle, UiLanguage lang);
};

class CWbPwdSetDlg final : public QDialog {
    Q_OBJECT
public:
    // The field starts empty: a stored password is never shown again.
    explicit CWbPwdSetDlg(UiLanguage lang, QWidget* parent = nullptr);

    // The new password; empty removes it.
    QString password() const;

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace norvelo
