// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/reliable_wire.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace norvelo {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the datagrams of the reliable channels byte by byte: how a message is cut into pieces and
// read back, where the header fields sit, which pieces are refused, and how completion
// acknowledgements and resend requests are built and parsed. Layouts are compared with literal
// bytes as well as by round trip, since a builder and a parser that changed together would still
// agree with each other.
Bytes message(std::size_t length)
{
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i)
        b[i] = static_cast<std::uint8_t>(i * 13 + 1);
    return b;
}

TEST(ReliableWire, CutsMessagesIntoPiecesOfAtMost512Bytes)
{
    // length, pieces, length of the last piece
    for (const auto& [length, count, last] : std::vector<std::tuple<std::size_t, int, int>>{
             {1, 1, 1}, {512, 1, 512}, {513, 2, 1}, {1024, 2, 512}, {65535, 128, 511}}) {
        SCOPED_TRACE(length);
        const Bytes m = message(length);
        const Bytes pieces = CutIntoPieces(MsgCode::TextPiece, m);
        // Each piece takes a full kPieceSize, even a short last one. 65535 is 127 times 512 plus
        // 511, hence 128 pieces with 511 bytes in the last.
        ASSERT_EQ(pieces.size(), count * kPieceSize);
        Bytes joined;
        for (int i = 0; i < count; ++i) {
            const auto piece = ParsePiece(std::span(pieces).subspan(i * kPieceSize, kPieceSize));
            ASSERT_TRUE(piece);
            EXPECT_EQ(piece->pieceCount, count);
            EXPECT_EQ(piece->pieceIndex, i);
            // The parsed data stops at the length given in the header, so the padding of the last
            // piece does not end up in the joined message.
            EXPECT_EQ(piece->data.size(), i + 1 == count ? last : 512);
            joined.insert(joined.end(), piece->data.begin(), piece->data.end());
        }
        EXPECT_EQ(joined, m);
    }
}

TEST(ReliableWire, PieceCarriesItsFieldsAtTheirOffsetsWithZeroPadding)
{
    Bytes pieces = CutIntoPieces(MsgCode::SyncPiece, Bytes{0xAA, 0xBB, 0xCC});
    StampPieces(pieces, 0x1234, 0x01020304, 0x0A0B0C0D);
    Bytes expected(kPieceSize, 0);
    // Fields are little-endian: the message id 0x1234 at offset 12, piece count at 14, index at
    // 16, data length at 18, the last two StampPieces arguments at 20 and 24, and data from 28.
    const Bytes head{0x1A, 0x20, 0,    0,    0,    0,    0,    0,    0,   0,    0,
                     0,    0x34, 0x12, 1,    0,    0,    0,    3,    0,   0x04, 0x03,
                     0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0xAA, 0xBB, 0xCC};
    std::copy(head.begin(), head.end(), expected.begin());
    EXPECT_EQ(pieces, expected);
}

TEST(ReliableWire, RefusesPiecesWhoseFieldsMakeNoSense)
{
    // Fills in only the code and the three fields under test. The size must be at least 20 for
    // these writes to fit.
    auto piece = [](std::uint16_t count, std::uint16_t index, std::uint16_t length,
                    std::size_t size) {
        Bytes d(size, 0);
        wire::storeU32(d.data(), 0x2015);
        wire::storeU16(d.data() + 14, count);
        wire::storeU16(d.data() + 16, index);
        wire::storeU16(d.data() + 18, length);
        return d;
    };
    // The upper limits together: 128 pieces, the last index, and 512 data bytes, which after the
    // 28-byte header need all 540.
    EXPECT_TRUE(ParsePiece(piece(128, 127, 512, 540)));
    EXPECT_TRUE(ParsePiece(piece(1, 0, 10, 38))); // shorter than 540 but holds its data
    EXPECT_FALSE(ParsePiece(piece(129, 0, 512, 540)));
    EXPECT_FALSE(ParsePiece(piece(0, 0, 1, 540)));
    // Indexes start at 0, so with three pieces 2 is the last valid one.
    EXPECT_FALSE(ParsePiece(piece(3, 3, 1, 540)));
    EXPECT_FALSE(ParsePiece(piece(1, 0, 513, 540)));
    EXPECT_FALSE(ParsePiece(piece(1, 0, 0, 540)));
    EXPECT_FALSE(ParsePiece(piece(1, 0, 11, 38))); // data past the datagram
    // One byte short of the 28-byte header.
    EXPECT_FALSE(ParsePiece(piece(1, 0, 1, 27)));
}

TEST(ReliableWire, AcknowledgementsAndResendRequests)
{
    // Sender at offset 12, receiver at 16, message id at 20, and a final 1 at 22 that marks the
    // message complete.
    const Bytes ack = BuildCompletionAck(MsgCode::TextAck, 7, 9, 0xBEEF);
    EXPECT_EQ(ack, (Bytes{0x16, 0x20, 0, 0, 0, 0, 0, 0, 0,    0,    0, 0,
                          7,    0,    0, 0, 9, 0, 0, 0, 0xEF, 0xBE, 1}));
    // Shares the layout up to offset 22, where 0 means not complete. The map's length follows as
    // two bytes at 23 and the map itself from 25, 28 bytes in all.
    const Bytes request = BuildResendRequest(MsgCode::SyncAck, 7, 9, 3, Bytes{1, 0, 1});
    EXPECT_EQ(request, (Bytes{0x1B, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0,
                              0,    0,    9, 0, 0, 0, 3, 0, 0, 3, 0, 1, 0, 1}));

    const auto parsed = ParseAck(ack);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->complete);
    EXPECT_EQ(parsed->messageId, 0xBEEF);
    EXPECT_EQ(parsed->sender, 7u);
    EXPECT_EQ(parsed->receiver, 9u);
    ASSERT_TRUE(ParseAck(request));
    EXPECT_FALSE(ParseAck(request)->complete);

    // Cuts off the completion byte at offset 22, without which the two forms cannot be told apart.
    EXPECT_FALSE(ParseAck(std::span(ack).first(22)));
    EXPECT_FALSE(ParseAck(std::span(request).first(27))); // map cut short
    // Ends between the two bytes of the map length.
    EXPECT_FALSE(ParseAck(std::span(request).first(24)));
}

} // namespace

} // namespace norvelo
