// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"
#include "transfer/file_transfer_states.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace norvelo {

class UiSink;

// The file-receive window: a friend's offer (name and size), Save to choose where it goes,
// Cancel to decline or stop, the state of the receive and its progress. Made once and hidden;
// shown for each offer. Closing it sends WM_FILE_RECV_CLOSED (lParam = this window) to the
// main window. UI thread only.
class CFileRecvDlg final : public QDialog {
    Q_OBJECT
public:
    struct Seams {
        // The save-as dialog, proposing `suggested`; empty when the user cancels. It asks
        // before an existing file is replaced.
        std::function<QString(const QString& suggested)> chooseSavePath;
        // Starts receiving into the chosen file; empty on success, else why it failed.
        std::function<std::string(const std::filesystem::path&)> saveTo;
    };

    CFileRecvDlg(UiSink& mainWindow, Seams seams);
    ~CFileRecvDlg() override;

    void SetLanguage(UiLanguage lang) { m_language = lang; }
    UiLanguage language() const { return m_language; }
    bool CreateModeless();
    // A new offer: the friend, the name (already made safe) and the size.
    void PrepareReceive(std::u16string peerId, std::u16string fileName, std::uint64_t size);
    void OnSave();
    void OnCancel();
    void ShowStatus(RecvStatus status);
    void SetProgress(int percent);

    QString statusText() const;
    int progress() const;
    bool saveEnabled() const;
    QString cancelText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    UiSink& m_mainWindow;
    Seams m_seams;
    UiLanguage m_language = kDefaultUiLanguage;
    std::u16string m_peerId;
    std::u16string m_fileName;
    std::uint64_t m_size = 0;
    bool m_fileChosen = false;
    QLabel* m_status = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_sizeText = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace norvelo
