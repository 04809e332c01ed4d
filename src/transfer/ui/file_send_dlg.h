// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transfer/file_transfer_states.h"
#include "transfer/ui/transfer_dlg.h"

#include <cstdint>
#include <optional>
#include <string>

class QPushButton;

namespace norvelo {

// The file-send window: the file, its size, the state of the transfer and its progress. Made
// once and hidden; shown for each transfer. Closing it (its Close button or the title bar)
// posts WM_FILE_SEND_CLOSED (lParam = this window) to the main window, which hides it. UI
// thread only.
class CFileSendDlg final : public TransferDlg {
    Q_OBJECT
public:
    explicit CFileSendDlg(UiSink& mainWindow);
    ~CFileSendDlg() override;

    bool CreateModeless() override;
    void SetTransfer(std::u16string peerId, std::u16string fileName, std::uint64_t size);
    void ShowStatus(SendStatus status);
    void OnClose();
    // The main window switched its language: the texts follow, the transfer's state stays.
    void Retranslate(UiLanguage lang);

private:
    void closeRequested() override { OnClose(); }

    QPushButton* m_close = nullptr;
    // The state shown; nothing while the transfer is being prepared.
    std::optional<SendStatus> m_shownStatus;
};

} // namespace norvelo
