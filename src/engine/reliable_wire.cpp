// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reliable_wire.h"

#include "protocol/wire.h"

#include <algorithm>
#include <cstring>

namespace norvelo {

namespace pf = piece_field;

// Turns the reliable channels' messages into fixed-size datagrams, reads them back, and does the
// same for the two kinds of acknowledgement. A message goes through CutIntoPieces first and
// StampPieces later, once its id and the user numbers are known; both rely on records of
// kPieceSize bytes lying back to back. The parsers check that a field is present before reading it
// and return nothing for malformed input. They do not look at the message code, so the datagram
// must already be sorted by it, and PieceView holds only a span, so the datagram must outlive the
// view.
std::optional<PieceView> ParsePiece(std::span<const std::uint8_t> datagram)
{
    const wire::Reader r(datagram);
    if (!r.has(0, kPieceHeaderSize))
        return std::nullopt;
    PieceView p;
    p.messageId = r.u16(pf::MessageId);
    p.pieceCount = r.u16(pf::PieceCount);
    p.pieceIndex = r.u16(pf::PieceIndex);
    const std::uint16_t length = r.u16(pf::DataLength);
    p.sender = r.u32(pf::Sender);
    p.receiver = r.u32(pf::Receiver);
    // An index must lie below its count, so a count of 3 admits indexes 0 to 2. The length is also
    // held against the bytes that really arrived: a field of 512 in a 100-byte datagram is
    // refused.
    if (p.pieceCount == 0 || p.pieceCount > kMaxPieceCount || p.pieceIndex >= p.pieceCount ||
        length == 0 || length > kPieceDataSize || !r.has(pf::Data, length))
        return std::nullopt;
    p.data = r.span(pf::Data, length);
    return p;
}

std::optional<AckView> ParseAck(std::span<const std::uint8_t> datagram)
{
    const wire::Reader r(datagram);
    if (!r.has(0, kCompletionAckSize))
        return std::nullopt;
    AckView a;
    a.sender = r.u32(12);
    a.receiver = r.u32(16);
    a.messageId = r.u16(20);
    // Only the value 1 means complete; any other flag is read as a resend request and must pass
    // the longer checks below.
    a.complete = r.u8(22) == 1;
    if (!a.complete) {
        if (!r.has(0, kResendRequestHeaderSize))
            return std::nullopt;
        // The word at 23 is the size of the map in bytes, so a map of 3 needs a datagram of at
        // least 28. The map is checked here but not handed on in AckView.
        if (!r.has(kResendRequestHeaderSize, r.u16(23)))
            return std::nullopt;
    }
    return a;
}

std::vector<std::uint8_t> CutIntoPieces(MsgCode code, std::span<const std::uint8_t> message)
{
    // Rounded up: 1,025 bytes make 3 pieces, and the longest message, 65,535 bytes, makes 128,
    // which is the kMaxPieceCount that ParsePiece accepts.
    const std::size_t count = PieceCountFor(message.size());
    // The zero fill supplies the relay words, the fields left for StampPieces and the tail of a
    // short last piece; nothing below writes them.
    std::vector<std::uint8_t> pieces(count * kPieceSize, 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pieces.data() + i * kPieceSize;
        const std::size_t offset = i * kPieceDataSize;
        // The rounded-up count keeps offset below the message size, so the subtraction cannot
        // wrap. For 1,025 bytes the last piece gets 1,025 - 1,024 = 1.
        const std::size_t length = std::min(kPieceDataSize, message.size() - offset);
        wire::storeU32(p, static_cast<std::uint32_t>(code));
        wire::storeU16(p + pf::PieceCount, static_cast<std::uint16_t>(count));
        wire::storeU16(p + pf::PieceIndex, static_cast<std::uint16_t>(i));
        wire::storeU16(p + pf::DataLength, static_cast<std::uint16_t>(length));
        std::memcpy(p + pf::Data, message.data() + offset, length);
    }
    return pieces;
}

void StampPieces(std::span<std::uint8_t> pieces, std::uint16_t messageId, std::uint32_t sender,
                 std::uint32_t receiver)
{
    for (std::size_t at = 0; at + kPieceSize <= pieces.size(); at += kPieceSize) {
        std::uint8_t* p = pieces.data() + at;
        wire::storeU16(p + pf::MessageId, messageId);
        wire::storeU32(p + pf::Sender, sender);
        wire::storeU32(p + pf::Receiver, receiver);
    }
}

std::vector<std::uint8_t> BuildCompletionAck(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, std::uint16_t messageId)
{
    wire::Writer w(kCompletionAckSize);
    w.u32(0, static_cast<std::uint32_t>(code));
    w.u32(12, sender);
    w.u32(16, receiver);
    w.u16(20, messageId);
    w.u8(22, 1);
    return w.take();
}

std::vector<std::uint8_t> BuildResendRequest(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, std::uint16_t messageId,
                                             std::span<const std::uint8_t> receivedMap)
{
    wire::Writer w(kResendRequestHeaderSize + receivedMap.size());
    w.u32(0, static_cast<std::uint32_t>(code));
    w.u32(12, sender);
    w.u32(16, receiver);
    w.u16(20, messageId);
    w.u8(22, 0);
    // Taken from the map itself, so the count matches the bytes that follow, as ParseAck demands.
    w.u16(23, static_cast<std::uint16_t>(receivedMap.size()));
    w.bytes(kResendRequestHeaderSize, receivedMap);
    return w.take();
}

} // namespace norvelo
