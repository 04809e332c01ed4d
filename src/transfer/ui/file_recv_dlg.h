// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer/file_transfer_states.h"
#include "transfer/ui/transfer_dlg.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace norvelo {

// The file-receive window: a friend's offer (name and size), Save to choose where it goes,
// Cancel to decline or stop, the state of the receive and its progress. Made once and hidden;
// shown for each offer. Closing it sends WM_FILE_RECV_CLOSED (lParam = this window) to the
// main window. UI thread only.
class CFileRecvDlg final : public TransferDlg {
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

    bool CreateModeless() override;
    // A new offer: the friend, the name (already made safe) and the size.
    void PrepareReceive(std::u16string peerId, std::u16string fileName, std::uint64_t size);
    void OnSave();
    void OnCancel();
    void ShowStatus(RecvStatus status);
    // The main window switched its language: the texts follow, the offer's state stays.
    void Retranslate(UiLanguage lang);

    bool saveEnabled() const;
    QString cancelText() const;

private:
    void closeRequested() override { OnCancel(); }

    Seams m_seams;
    bool m_fileChosen = false;
    QLabel* m_folderLabel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    std::optional<RecvStatus> m_shownStatus;
};

} // namespace norvelo
