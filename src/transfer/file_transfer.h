// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Sending and receiving one file at a time with a friend: the two state machines that the
// File Trans thread steps, the control datagrams and their repeats, and the dispatcher's
// receive cases of the file codes. The windows drive it through the calls of the interface
// thread and see it through a FileTransferView.

#include "engine/engine.h"
#include "transfer/block_receiver.h"
#include "transfer/block_sender.h"
#include "transfer/file_transfer_states.h"
#include "transfer/part_file.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace norvelo {

class FileTransfer {
public:
    explicit FileTransfer(Engine& engine, FileTransferView* view = nullptr);
    ~FileTransfer();
    FileTransfer(const FileTransfer&) = delete;
    FileTransfer& operator=(const FileTransfer&) = delete;

    // Fills the File Trans thread's two steps, registers the receive cases of the file codes
    // and the four retry actions. Before the engine's threads start; the object outlives them.
    void install();
    // Interface thread, while the engine's threads are stopped.
    void setView(FileTransferView* view) { m_view = view; }

    // ---- Interface thread; each takes EngineLock.
    enum class StartResult { Started, Busy, NotAFriend, Unreadable, TooLarge, NoName };
    // Offers `file` to the friend `peerId`: nothing happens unless the result is Started.
    StartResult startSend(std::u16string_view peerId, const std::filesystem::path& file);
    bool sendBusy() const { return m_engine.FileSendBusy.load() == 1; }
    // The file-send window was closed: the transfer ends on both sides.
    void sendWindowClosed();

    struct Offer {
        std::u16string peerId;
        std::u16string name; // made safe to propose as a file name
        std::uint32_t size = 0;
    };
    std::optional<Offer> currentOffer();
    // Save chosen: receive into `target` (its ".part" file until complete). Only while the
    // offer is being asked; empty on success, else why the file could not be made.
    std::string chooseSave(const std::filesystem::path& target);
    // The file-receive window was closed: what arrived stays in the ".part" file unless the
    // receive was complete; the sender is told.
    void receiveWindowClosed();

    FileSendState sendState();
    FileRecvState recvState();
    std::filesystem::path receivedPartPath();

    // ---- File Trans thread.
    void StepFileSend();
    void StepFileReceive();

private:
    struct Shown {
        std::optional<SendStatus> sendStatus;
        std::optional<int> sendProgress;
        std::optional<RecvStatus> recvStatus;
        std::optional<int> recvProgress;
    };
    void show(const Shown& shown);
    void setSendState(FileSendState s);
    void setRecvState(FileRecvState s);
    FileSendState sendStateLocked() const;
    FileRecvState recvStateLocked() const;
    // The friend behind a received datagram, when he is the one expected and it came from
    // his path. EngineLock held.
    FriendRecord* expectedFriend(const Received& r, std::uint32_t number);
    bool sendControl(MsgCode code, const FriendRecord& f);
    void sendFailed(Shown& shown);
    void finishReceive(Shown& shown);
    void transferStopped();

    void onFileAccept(const Received& r);
    void onFileSendEndAck(const Received& r);
    void onFileReceiveEnd(const Received& r);
    void onFileBlockAck(const Received& r);
    void onFileOffer(const Received& r);
    void onFileBlock(const Received& r);
    void onFileSendEnd(const Received& r);
    void onFileReceiveEndAck(const Received& r);

    Engine& m_engine;
    std::atomic<FileTransferView*> m_view;
    std::unique_ptr<BlockLink> m_link;

    // ---- EngineLock held for all below.
    CBlockSender m_sender;
    std::u16string m_offerName;
    std::uint32_t m_offerSize = 0;
    bool m_giveUpPending = false;

    BlockReceiver m_receiver;
    PartFile m_part;
    bool m_complete = false;
    bool m_writeFailed = false;
    int m_shownRecvPercent = 0;
};

} // namespace norvelo
