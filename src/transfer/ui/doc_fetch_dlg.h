// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window of one fetch of a friend's document: the status line, the password field with
// its Input button for a protected document, the title and size once known, the progress and
// Cancel. One per friend being fetched from. UI thread only.

#include "res/ui_language.h"
#include "transfer/doc_fetch_states.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace norvelo {

class CWbFileListRecvDlg final : public QDialog {
    Q_OBJECT
public:
    // Control ids of the window.
    enum Control {
        Status = 1147,
        PasswordLabel = 1148,
        PasswordEdit = 1149,
        Input = 1071,
        NameLabel = 1150,
        Title = 1151,
        SizeText = 1152,
        SizeLabel = 1153,
        Progress = 1154,
        Cancel = 2,
    };

    CWbFileListRecvDlg(std::u16string friendId, UiLanguage lang, QWidget* parent = nullptr);

    const std::u16string& friendId() const { return m_friendId; }
    void ShowStatus(FetchStatus status);
    // The main window switched its language: the texts follow; the fetch's state, a password
    // being typed and the document shown stay.
    void Retranslate(UiLanguage lang);
    void ShowDocument(const std::u16string& title, std::uint32_t size);
    void SetProgress(int percent);

    QString statusText() const;
    QString password() const;

signals:
    // Input with a password typed.
    void passwordEntered(const QString& password);
    // Cancel, or the window was closed by the user.
    void cancelled();

protected:
    void reject() override;

private:
    void OnPasswordChange(const QString& text);
    void enablePassword(bool on);

    std::u16string m_friendId;
    UiLanguage m_lang;
    // The state shown; nothing while waiting for the first answer.
    std::optional<FetchStatus> m_shownStatus;
    QLabel* m_status = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_input = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_size = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};

// The window's status text: the friend's id joined to the text, first in Chinese and Japanese
// and last in English, for the statuses that name him.
QString FetchStatusText(FetchStatus status, const QString& friendId, UiLanguage lang);

} // namespace norvelo
