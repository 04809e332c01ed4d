// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace norvelo {

// Adding a friend by his user id. A refused entry is told in a message box and the dialog
// stays open; an accepted one is handed on and the dialog closes with OK.
class CAddFriendDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEditLimit = 16;

    explicit CAddFriendDlg(QWidget* parent = nullptr);

    // Takes the accepted id (WM_ADD_FRIEND_ID to the main window).
    std::function<void(const std::u16string& id)> onAddId;

    void SetLanguage(UiLanguage lang);
    void OnAdd();

    // The message box of the last refused entry while it is open; null otherwise.
    QMessageBox* messageBox() const;

private:
    void applyTexts();

    UiLanguage m_lang = UiLanguage::Japanese;
    QLabel* m_label;
    QLineEdit* m_edit;
    QPushButton* m_ok;
    QPushButton* m_exit;
    QMessageBox* m_box = nullptr;
};

} // namespace norvelo
