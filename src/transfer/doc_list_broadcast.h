// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The own shared-document list, published to every friend whose link is up, and the lists the
// friends publish. The own list is cut into chunks of 1,024 bytes, each acknowledged by the
// friend; a new version restarts the broadcast to everyone. A friend's list is shown once all
// its chunks are in.
//
// Threads: the File Trans thread cuts the list, the CP thread sends, re-sends and notices
// completed lists, the dispatcher (interface thread) files chunks and acknowledgements. All of
// them hold EngineLock while they touch the records.

#include "engine/engine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace norvelo {

class DocListBroadcast {
public:
    static constexpr std::uint32_t kResendAfterMs = 500;

    // The list versions of this run start after `firstVersion`; by default a value that differs
    // from run to run, so that a friend who still holds a list of an earlier run never takes
    // the new chunks for pieces of it.
    explicit DocListBroadcast(Engine& engine, std::optional<std::uint16_t> firstVersion = {});
    DocListBroadcast(const DocListBroadcast&) = delete;
    DocListBroadcast& operator=(const DocListBroadcast&) = delete;

    // Fills the CP and File Trans steps and the receive cases of the list codes. Before the
    // engine's threads start; the object outlives them.
    void install();

    // ---- File Trans thread: the own list was rewritten; cut it and start it anew everywhere.
    void CutDocList();
    // ---- CP thread, one of the three every 150 ms.
    void SendSharedDocPackets();
    void ResendSharedDocPackets();
    void HandleCompletedDocList();

    // ---- Any thread; takes EngineLock. The friend's last complete list while his link is up;
    // none otherwise.
    std::optional<std::vector<std::uint8_t>> friendList(const UserIdBytes& id);

    // ---- Receive cases: interface thread, EngineLock held.
    void onChunk(const Received& r);
    void onAck(const Received& r);

    // Where the chunks and acknowledgements go; the engine's routing unless a test says.
    using Send = std::function<void(FriendRecord&, std::span<std::uint8_t>)>;
    void setSend(Send send) { m_send = std::move(send); }

private:
    bool sendingAllowed() const;
    void sendChunk(FriendRecord& f, std::size_t index);
    void send(FriendRecord& f, std::span<std::uint8_t> datagram);

    Engine& m_engine;
    Send m_send;
    std::uint16_t m_nextVersion;
    // Rotations of the CP steps, by table position.
    std::size_t m_sendCursor = 0;
    std::size_t m_resendCursor = 0;
    std::size_t m_completeCursor = 0;
};

// Whether a record may take part in sharing: a friend the user added and has not blocked.
bool SharesDocumentsWith(const Engine& engine, const FriendRecord& f);
// A link to him is up (LAN, direct or relayed).
bool DocLinkUp(const FriendRecord& f);

} // namespace norvelo
