// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/ui/transfer_windows.h"

#include "transfer/file_transfer.h"
#include "transfer/ui/file_recv_dlg.h"
#include "transfer/ui/file_send_dlg.h"
#include "transfer/ui/transfer_texts.h"

#include <filesystem>

namespace norvelo {

// Runs the two transfer windows: a chosen file starts a send, an arriving offer opens the receive
// window, and a closed window is hidden and reported to the transfer. Status and progress travel
// the other way, through m_windowCalls, so the windows are touched only when the queue runs the
// calls. Both windows are built before setView, so the first call from the transfer finds them
// ready.
FileTransferWindows::FileTransferWindows(FileTransfer& transfer, UiSink& mainWindow, Seams seams)
    : m_transfer(transfer)
    , m_seams(std::move(seams))
    , m_send(std::make_unique<CFileSendDlg>(mainWindow))
{
    // The save callback is taken from m_seams because the seams parameter has already been moved
    // from.
    m_recv = std::make_unique<CFileRecvDlg>(
        mainWindow, CFileRecvDlg::Seams{m_seams.chooseSaveFile, [this](const auto& path) {
                                            return m_transfer.chooseSave(path);
                                        }});
    m_send->CreateModeless();
    m_recv->CreateModeless();
    m_transfer.setView(this);
}

FileTransferWindows::~FileTransferWindows()
{
    // Unregistering comes before the members are destroyed, so the transfer no longer holds a view
    // whose queue and windows are going away.
    m_transfer.setView(nullptr);
}

void FileTransferWindows::OnSendFile()
{
    const auto peer = m_seams.selectedFriendId ? m_seams.selectedFriendId() : std::nullopt;
    if (!peer || m_transfer.sendBusy())
        return;
    const auto check = [this](bool on) {
        if (m_seams.checkSendButton)
            m_seams.checkSendButton(on);
    };
    // The button is checked before the dialog opens. Each exit below that starts no send unchecks
    // it, and after a successful start it stays checked until OnFileSendClosed.
    check(true);
    const QString chosen = m_seams.chooseOpenFile ? m_seams.chooseOpenFile() : QString();
    if (chosen.isEmpty()) {
        check(false);
        return;
    }
    const std::filesystem::path file(chosen.toStdU16String());
    const UiLanguage lang = m_seams.language ? m_seams.language() : kDefaultUiLanguage;
    const auto result = m_transfer.startSend(*peer, file);
    if (result != FileTransfer::StartResult::Started) {
        check(false);
        // The file dialog runs its own event loop, so another send can have begun since the first
        // busy test; that case ends without a message.
        if (result != FileTransfer::StartResult::Busy && m_seams.showMessage)
            m_seams.showMessage(transfer::CannotOfferText(lang));
        return;
    }
    std::error_code ec;
    // The error_code form does not throw: if the size cannot be read, the window shows 0 and the
    // send goes on.
    const auto size = std::filesystem::file_size(file, ec);
    // SetLanguage only stores the language and rewrites no text, so it comes before the call that
    // fills the window.
    m_send->SetLanguage(lang);
    m_send->SetTransfer(*peer, file.filename().u16string(), ec ? 0 : size);
    m_send->show();
    m_send->raise();
}

void FileTransferWindows::OnFileSendClosed()
{
    m_send->hide();
    m_transfer.sendWindowClosed();
    if (m_seams.checkSendButton)
        m_seams.checkSendButton(false);
}

void FileTransferWindows::OnFileOfferArrived()
{
    const auto offer = m_transfer.currentOffer();
    // The offer is read from the transfer when the message is handled; if there is none by then,
    // no window opens.
    if (!offer)
        return;
    m_recv->SetLanguage(m_seams.language ? m_seams.language() : kDefaultUiLanguage);
    m_recv->PrepareReceive(offer->peerId, offer->name, offer->size);
    m_recv->show();
    m_recv->raise();
}

void FileTransferWindows::OnFileRecvClosed()
{
    m_recv->hide();
    m_transfer.receiveWindowClosed();
}

void FileTransferWindows::setLanguage(UiLanguage lang)
{
    if (m_send)
        m_send->Retranslate(lang);
    if (m_recv)
        m_recv->Retranslate(lang);
}

std::optional<std::intptr_t> FileTransferWindows::handleUiMessage(const UiMessage& message)
{
    switch (message.msg) {
    case UiMsg::WM_SEND_FILE_TO:
        OnSendFile();
        return 0;
    case UiMsg::WM_FILE_SEND_CLOSED:
        OnFileSendClosed();
        return 0;
    case UiMsg::WM_FILE_OFFER_ARRIVED:
        OnFileOfferArrived();
        return 0;
    case UiMsg::WM_FILE_RECV_CLOSED:
        OnFileRecvClosed();
        return 0;
    default:
        // Nothing, as opposed to 0, tells the caller that the message is not one of these four.
        return std::nullopt;
    }
}

// The windows live as long as this object; the queue goes first, with what has not run.

void FileTransferWindows::showSendStatus(SendStatus status)
{
    // The status is captured by value, since the call may run after this function has returned.
    m_windowCalls.post([this, status] { m_send->ShowStatus(status); });
}

void FileTransferWindows::showSendProgress(int percent)
{
    // The percentage is passed on unchecked; SetProgress limits it to 0 to 100.
    m_windowCalls.post([this, percent] { m_send->SetProgress(percent); });
}

void FileTransferWindows::showRecvStatus(RecvStatus status)
{
    m_windowCalls.post([this, status] { m_recv->ShowStatus(status); });
}

void FileTransferWindows::showRecvProgress(int percent)
{
    m_windowCalls.post([this, percent] { m_recv->SetProgress(percent); });
}

} // namespace norvelo
