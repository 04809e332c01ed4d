// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_piece.h"

#include <gtest/gtest.h>

#include <cstring>

namespace norvelo::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixes the wire format in both directions. Numbers are little-endian, except that the relay's
// address and port already hold network order: 0x0100007F is written as 7F 00 00 01, and 0x3930 as
// 30 39. The length counts the whole datagram, 24 bytes of header and 3 of data.
TEST(VideoPiece, SerializesTheLayoutByteForByte)
{
    const Bytes data{0xAA, 0xBB, 0xCC};
    VideoPiece p;
    p.relay = {0x0100007F, 0x00003930};
    p.serial = 0x01020304;
    p.count = 4;
    p.index = 3;
    p.data = data;
    const Bytes expected{
        0x08, 0x20, 0x00, 0x00, // code
        0x7F, 0x00, 0x00, 0x01, // relay IP, network order
        0x30, 0x39, 0x00, 0x00, // relay port
        0x1B, 0x00, 0x00, 0x00, // length 27
        0x04, 0x03, 0x02, 0x01, // serial
        0x04, 0x03,             // count, index
        0x03, 0x00,             // n
        0xAA, 0xBB, 0xCC,
    };
    EXPECT_EQ(p.serialize(), expected);

    const auto back = VideoPiece::parse(expected);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->relay, p.relay);
    EXPECT_EQ(back->serial, p.serial);
    EXPECT_EQ(back->count, 4);
    EXPECT_EQ(back->index, 3);
    // The parsed data is a view into expected, so it is copied out to be compared.
    EXPECT_EQ(Bytes(back->data.begin(), back->data.end()), data);
}

// serialize does not check its fields, which lets this build the inconsistent pieces that parse
// has to refuse.
Bytes piece(std::uint8_t count, std::uint8_t index, std::size_t n)
{
    const Bytes data(n, 0x55);
    VideoPiece p;
    p.serial = 7;
    p.count = count;
    p.index = index;
    p.data = data;
    return p.serialize();
}

// A piece is accepted when the count is 1 to 100, the index is below it, the data is 1 to 260
// bytes and exactly 260 unless it is the last piece, and the length field equals the datagram's
// size.
TEST(VideoPiece, RefusesIncompleteOrInconsistentPieces)
{
    struct Case {
        const char* what;
        Bytes datagram;
        bool accepted;
    };
    auto withLength = [](Bytes d, std::uint32_t length) {
        // The length field lies at offset 12. With 10 data bytes the right value is 34, so the
        // cases use 35 and 33.
        std::memcpy(d.data() + 12, &length, 4);
        return d;
    };
    auto headerOnly = [](Bytes d) {
        // Only the bytes go; the fields still announce 10 bytes of data.
        d.resize(24);
        return d;
    };
    auto truncated = [](Bytes d) {
        // Leaves 33 bytes under a length field of 34.
        d.pop_back();
        return d;
    };
    const Case cases[] = {
        {"a last piece of one byte", piece(1, 0, 1), true},
        {"a full middle piece", piece(3, 1, 260), true},
        {"the hundredth piece", piece(100, 99, 10), true},
        {"no data", piece(1, 0, 0), false},
        {"261 bytes", piece(2, 0, 261), false},
        {"a short middle piece", piece(3, 1, 200), false},
        {"index equal to the count", piece(3, 3, 10), false},
        {"count 0", piece(0, 0, 10), false},
        {"count 101", piece(101, 100, 10), false},
        {"a length field one too large", withLength(piece(1, 0, 10), 35), false},
        {"a length field one too small", withLength(piece(1, 0, 10), 33), false},
        {"a datagram cut short", truncated(piece(1, 0, 10)), false},
        {"the header alone", headerOnly(piece(1, 0, 10)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VideoPiece::parse(c.datagram).has_value(), c.accepted) << c.what;
}

// The division rounds up: 260 bytes still fit one piece, and byte 261 needs a second. The largest
// frame comes to 100 pieces, the highest count parse accepts.
TEST(VideoPiece, CountsPiecesOf260Bytes)
{
    EXPECT_EQ(VideoPieceCount(1), 1u);
    EXPECT_EQ(VideoPieceCount(260), 1u);
    EXPECT_EQ(VideoPieceCount(261), 2u);
    EXPECT_EQ(VideoPieceCount(1000), 4u);
    EXPECT_EQ(VideoPieceCount(kVideoFrameBytesMax), 100u);
}

} // namespace

} // namespace norvelo::test
