// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One reliable message channel: messages of up to 65,535 bytes cut into numbered pieces, sent
// one piece per step across all friends, acknowledged when complete and asked for again while
// pieces are missing. The text and the sync channel are two instances that differ in their
// codes, their slot tables, who may send to them and what is handed to the main window.

#include "engine/reliable_slots.h"
#include "platform/ui_sink.h"
#include "protocol/peer_datagrams.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>
#include <span>
#include <vector>

namespace norvelo {

class Engine;
struct FriendRecord;

// Where the channels' datagrams go. The engine's routing over an established path in the
// program; a simulated network in tests.
class MessageTransport {
public:
    virtual ~MessageTransport() = default;
    // EngineLock held. False when no established path to him is up.
    virtual bool sendToFriend(const FriendRecord& f, std::span<std::uint8_t> datagram) = 0;
};

struct ChannelSpec {
    MsgCode pieceCode;
    MsgCode ackCode;
    UiMsg delivery;
    // Text: any friend may send, and the sender's id goes in front of the delivered text.
    // Sync: only the call partner while talking, and the bytes are delivered alone.
    bool withSenderId;
    bool partnerOnly;
    ChannelSlots& (*slotsOf)(FriendRecord&);
    std::uint16_t& (*nextId)(FriendRecord&);
};

class ReliableChannel {
public:
    // Resend requests for an incomplete message: one each second without a piece, given up at
    // the ninth try.
    static constexpr std::uint32_t kRequestIntervalMs = 1000;
    static constexpr std::uint8_t kRequestTries = 9;
    // A complete message waiting for an older id that never arrived, or for an older message
    // that stopped coming in, counts a wait each second; after the 18th it is handed on out
    // of turn.
    static constexpr std::uint32_t kWaitIntervalMs = 1000;
    static constexpr std::uint8_t kMaxWaits = 18;
    // An unacknowledged message is dropped this long after its last piece went out.
    static constexpr std::uint32_t kUnackedDropMs = 16000;
    // A fully sent, unacknowledged message repeats its last piece this often, so that a
    // message whose every piece was lost is still asked for and a lost acknowledgement is
    // sent again.
    static constexpr std::uint32_t kRepeatLastPieceMs = 2000;
    // Delivered ids are remembered longer than a sender holds an unacknowledged message.
    static constexpr std::uint32_t kDeliveredMemoryMs = 20000;
    static constexpr std::size_t kDeliveredMemorySize = 512;
    // Farther ahead or behind than the sender can have messages outstanding: his ids started
    // anew, and the order starts again from that message.
    static constexpr std::uint16_t kOrderWindow = 256;

    ReliableChannel(Engine& engine, MessageTransport& transport, ChannelSpec spec);
    ReliableChannel(const ReliableChannel&) = delete;
    ReliableChannel& operator=(const ReliableChannel&) = delete;

    // Any thread, EngineLock not held or held briefly: files the message for the friend.
    // 1 when it was filed; 0 for a length of 0 or above 65,535, a user who is not in the friend
    // table, no own record yet, or all 256 outgoing slots in use.
    int queue(const UserIdBytes& peer, std::span<const std::uint8_t> message);

    // CP thread; take EngineLock. The sender step runs only while the channel has work.
    bool hasWork() const { return m_pending.load(); }
    void sendStep();
    void completeStep();

    // Interface thread, EngineLock held: a received piece or acknowledgement of this channel.
    void onPiece(std::span<const std::uint8_t> datagram, const sockaddr_in& from);
    void onAck(std::span<const std::uint8_t> datagram, const sockaddr_in& from);

private:
    struct Delivery {
        std::uint16_t messageId;
        std::vector<std::uint8_t> payload;
    };

    FriendRecord* acceptFrom(std::uint32_t senderNumber, std::uint32_t receiverNumber,
                             const sockaddr_in& from);
    bool behindHeldMessage(const ChannelSlots& ch, const IncomingMessageSlot& slot) const;
    bool afterGap(const ChannelSlots& ch, const IncomingMessageSlot& slot) const;
    std::uint32_t heldProgress(const ChannelSlots& ch, const IncomingMessageSlot& slot) const;
    void serveIncoming(FriendRecord& f, std::vector<Delivery>& deliveries);
    std::vector<std::uint8_t> assemble(const FriendRecord& f, const IncomingMessageSlot& slot);
    void refreshPending();
    void send(const FriendRecord& f, std::span<std::uint8_t> datagram);

    Engine& m_engine;
    MessageTransport& m_transport;
    const ChannelSpec m_spec;
    std::atomic<bool> m_pending{false};
    // Both guarded by EngineLock.
    std::size_t m_sendCursor = 0;
    std::size_t m_completeCursor = 0;
};

// Wrap-around order of message ids: a is older than b.
inline bool MessageIdBefore(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b)) < 0;
}

} // namespace norvelo
