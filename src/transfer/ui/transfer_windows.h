// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's side of the file transfer: the file-send and file-receive windows, the
// Send File command, and the private messages of the transfer. It is the transfers' view:
// what the File Trans thread shows reaches the windows on the UI thread.

#include "platform/qt/call_queue.h"
#include "res/ui_language.h"
#include "shell/ui_bus.h"
#include "transfer/file_transfer_states.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvelo {

class CFileRecvDlg;
class CFileSendDlg;
class FileTransfer;

class FileTransferWindows final : public FileTransferView {
public:
    struct Seams {
        // The user id of the friend list's selected row; nothing without a selection.
        std::function<std::optional<std::u16string>()> selectedFriendId;
        std::function<UiLanguage()> language; // the main window's language now
        // The open-file dialog; empty when cancelled.
        std::function<QString()> chooseOpenFile;
        // The save-as dialog proposing a name; empty when cancelled.
        std::function<QString(const QString&)> chooseSaveFile;
        // Checks or unchecks the tool bar's Send File button.
        std::function<void(bool)> checkSendButton;
        // A message for the user (a file that cannot be offered).
        std::function<void(const QString&)> showMessage;
    };

    // mainWindow receives the windows' WM_FILE_SEND_CLOSED and WM_FILE_RECV_CLOSED. Registers
    // itself as the transfer's view: made and destroyed while the engine's threads are not
    // running, and the transfer outlives it.
    FileTransferWindows(FileTransfer& transfer, UiSink& mainWindow, Seams seams);
    ~FileTransferWindows() override;
    FileTransferWindows(const FileTransferWindows&) = delete;
    FileTransferWindows& operator=(const FileTransferWindows&) = delete;

    // ---- UI thread.
    // The tool bar's Send File command and WM_SEND_FILE_TO.
    void OnSendFile();
    void OnFileSendClosed();
    void OnFileOfferArrived();
    void OnFileRecvClosed();
    // The main window switched its language: the open windows follow.
    void setLanguage(UiLanguage lang);

    // The four messages of the transfer as the main window receives them; nothing for others.
    std::optional<std::intptr_t> handleUiMessage(const UiMessage& message);

    CFileSendDlg* sendWindow() const { return m_send.get(); }
    CFileRecvDlg* recvWindow() const { return m_recv.get(); }

    // ---- Any thread (FileTransferView): queued to the windows.
    void showSendStatus(SendStatus status) override;
    void showSendProgress(int percent) override;
    void showRecvStatus(RecvStatus status) override;
    void showRecvProgress(int percent) override;

private:
    FileTransfer& m_transfer;
    Seams m_seams;
    std::unique_ptr<CFileSendDlg> m_send;
    std::unique_ptr<CFileRecvDlg> m_recv;
    CallQueue m_windowCalls; // from the File Trans thread
};

} // namespace norvelo
