// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"
#include "transfer/file_transfer_states.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace norvelo {

class UiSink;

// The file-send window: the file, its size, the state of the transfer and its progress. Made
// once and hidden; shown for each transfer. Closing it (its Close button or the title bar)
// posts WM_FILE_SEND_CLOSED (lParam = this window) to the main window, which hides it. UI
// thread only.
class CFileSendDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CFileSendDlg(UiSink& mainWindow);
    ~CFileSendDlg() override;

    void SetLanguage(UiLanguage lang) { m_language = lang; }
    UiLanguage language() const { return m_language; }
    // Builds the controls; the window stays hidden.
    bool CreateModeless();
    void SetTransfer(std::u16string peerId, std::u16string fileName, std::uint64_t size);
    void ShowStatus(SendStatus status);
    void SetProgress(int percent);
    void OnClose();

    QString statusText() const;
    int progress() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    UiSink& m_mainWindow;
    UiLanguage m_language = kDefaultUiLanguage;
    std::u16string m_peerId;
    std::u16string m_fileName;
    std::uint64_t m_size = 0;
    QLabel* m_status = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_sizeText = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace norvelo
