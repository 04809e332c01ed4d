// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The engine's two reliable channels: text (chat messages to any friend) and sync (whiteboard
// actions to the call partner during a call). Windows queue messages here; the CP thread sends,
// completes and acknowledges them; complete messages reach the main window as
// WM_TEXT_MESSAGE_ARRIVED and WM_BOARD_ACTION_ARRIVED.

#include "engine/reliable_channel.h"

#include <memory>
#include <span>
#include <string_view>

namespace norvelo {

class ReliableMessages {
public:
    // transport: where the datagrams go; the engine's routing when none is given.
    explicit ReliableMessages(Engine& engine, MessageTransport* transport = nullptr);
    ~ReliableMessages();
    ReliableMessages(const ReliableMessages&) = delete;
    ReliableMessages& operator=(const ReliableMessages&) = delete;

    // Fills the CP thread's channel steps and the queueing hooks and registers the four receive
    // cases. The object must outlive the engine's threads and socket.
    void install();

    // Any thread, EngineLock not held. The message is copied and filed before the call returns:
    // 1 when filed, 0 when refused (length 0 or above 65,535, a peer who is not in the friend
    // table, or 256 messages to him already waiting). The own id is not sent: pieces carry the
    // own user number.
    int QueueTextMessage(std::u16string_view ownId, std::u16string_view peerId,
                         std::span<const std::uint8_t> bytes);
    int QueueSyncMessage(const UserIdBytes& ownId, const UserIdBytes& partnerId,
                         std::span<const std::uint8_t> bytes);

    // CP thread.
    void SendTextPieces() { m_text.sendStep(); }
    void CompleteTextMessages() { m_text.completeStep(); }
    void SendSyncPieces() { m_sync.sendStep(); }
    void CompleteSyncMessages() { m_sync.completeStep(); }
    bool textSenderHasWork() const { return m_text.hasWork(); }
    bool syncSenderHasWork() const { return m_sync.hasWork(); }

    // Interface thread: a datagram of one of the four codes, as the dispatcher hands it on.
    // Takes EngineLock.
    void onDatagram(std::span<const std::uint8_t> datagram, const sockaddr_in& from);

private:
    Engine& m_engine;
    std::unique_ptr<MessageTransport> m_ownTransport;
    ReliableChannel m_text;
    ReliableChannel m_sync;
};

} // namespace norvelo
