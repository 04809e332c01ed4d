// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Layouts of the reliable channels' datagrams. A piece is always 540 bytes: code, relay words,
// message id at 12, piece count at 14, piece index at 16, data length at 18, the two user
// numbers at 20 and 24, and 512 data bytes zero-filled after the data. An acknowledgement
// follows the peer header: message id at 20, flag at 22 (1 complete, 0 resend), and for a
// resend request the piece count at 23 and the received map after it.

#include "protocol/peer_codes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

inline constexpr std::size_t kPieceSize = 540;
inline constexpr std::size_t kPieceHeaderSize = 28;
inline constexpr std::size_t kPieceDataSize = 512;
inline constexpr std::size_t kMaxMessageLength = 65535;
inline constexpr std::size_t kMaxPieceCount = 128;
inline constexpr std::size_t kCompletionAckSize = 23;
inline constexpr std::size_t kResendRequestHeaderSize = 25;

namespace piece_field {
inline constexpr std::size_t MessageId = 12, PieceCount = 14, PieceIndex = 16, DataLength = 18,
                             Sender = 20, Receiver = 24, Data = 28;
} // namespace piece_field

struct PieceView {
    std::uint16_t messageId = 0;
    std::uint16_t pieceCount = 0;
    std::uint16_t pieceIndex = 0;
    std::span<const std::uint8_t> data;
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
};

// A piece whose count, index and length make sense and whose data lies within the datagram;
// nothing otherwise.
std::optional<PieceView> ParsePiece(std::span<const std::uint8_t> datagram);

struct AckView {
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    std::uint16_t messageId = 0;
    bool complete = false;
};

// A completion acknowledgement of at least 23 bytes, or a resend request whose received map
// lies within the datagram; nothing otherwise.
std::optional<AckView> ParseAck(std::span<const std::uint8_t> datagram);

// Cuts a message of 1 to 65,535 bytes into pieces of the channel's code. The message id and
// the two user numbers are left zero for StampPieces to fill in.
std::vector<std::uint8_t> CutIntoPieces(MsgCode code, std::span<const std::uint8_t> message);
void StampPieces(std::span<std::uint8_t> pieces, std::uint16_t messageId, std::uint32_t sender,
                 std::uint32_t receiver);
inline std::size_t PieceCountFor(std::size_t length)
{
    return (length + kPieceDataSize - 1) / kPieceDataSize;
}

std::vector<std::uint8_t> BuildCompletionAck(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, std::uint16_t messageId);
std::vector<std::uint8_t> BuildResendRequest(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, std::uint16_t messageId,
                                             std::span<const std::uint8_t> receivedMap);

} // namespace norvelo
