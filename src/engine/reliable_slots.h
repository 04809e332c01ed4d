// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-friend state of the two reliable message channels: the messages being sent to a
// friend and those of his being assembled, with what the receiving side remembers of the
// messages it has already handed on. Run-time only; guarded by EngineLock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace norvelo {

inline constexpr std::size_t kMessageSlotCount = 256;

// A message to the friend, cut into ready datagrams.
struct OutgoingMessageSlot {
    std::uint8_t InUse = 0;
    std::uint16_t MessageId = 0;
    std::uint16_t PieceCount = 0;
    std::uint16_t NextPiece = 0; // PieceCount once every piece went out
    // Last piece sent, the queueing, or the last resend request: the 16-second drop runs from it.
    std::uint32_t Tick = 0;
    // Last time a piece of it went out, a repeat of the last piece included.
    std::uint32_t ProbeTick = 0;
    std::vector<std::uint8_t> Pieces; // PieceCount datagrams, back to back
};

// A message from the friend being assembled, or complete and waiting for its turn.
struct IncomingMessageSlot {
    std::uint8_t InUse = 0;
    std::uint8_t Complete = 0;
    std::uint16_t MessageId = 0;
    std::uint16_t PieceCount = 0;
    std::uint32_t Tick = 0;
    std::uint8_t Tries = 0; // resend requests sent (incomplete) or waits counted (complete)
    // Complete and waiting: how many pieces the older messages it waits for had at its last
    // count. Their progress makes it wait anew; only a wait without it counts.
    std::uint32_t HeldProgress = 0;
    std::vector<std::uint8_t> ReceivedMap;
    std::vector<std::uint16_t> Lengths;
    std::vector<std::uint8_t> Data; // PieceCount records of 512 bytes
};

// What identifies a message handed on: its id alone is not enough, since a sender whose ids
// start again (a record that was not saved, a friend removed and added again) reuses them.
struct DeliveredMessage {
    std::uint16_t MessageId = 0;
    std::uint32_t Tick = 0; // delivery, or the last piece of it that came in again
    std::uint16_t PieceCount = 0;
    std::vector<std::uint32_t> PieceSums; // a checksum of each piece's data
};

// One channel's tables for one friend. The tables are sized on first use, so a friend who
// never exchanges a message costs nothing.
struct ChannelSlots {
    std::vector<OutgoingMessageSlot> Out;
    std::uint16_t OutCount = 0;
    std::vector<IncomingMessageSlot> In;
    std::uint16_t InCount = 0;
    // The id after the last message delivered in order; unknown until the first delivery.
    std::optional<std::uint16_t> ExpectedId;
    // Recently delivered ids: their late pieces are acknowledged, never assembled again.
    std::deque<DeliveredMessage> Delivered;

    std::vector<OutgoingMessageSlot>& outTable()
    {
        if (Out.empty())
            Out.resize(kMessageSlotCount);
        return Out;
    }
    std::vector<IncomingMessageSlot>& inTable()
    {
        if (In.empty())
            In.resize(kMessageSlotCount);
        return In;
    }
};

struct MessageSlots {
    ChannelSlots Text;
    ChannelSlots Sync;

    void clear() { *this = MessageSlots{}; }
};

} // namespace norvelo
