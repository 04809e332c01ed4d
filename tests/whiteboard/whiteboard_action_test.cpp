// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/whiteboard_action.h"

#include <gtest/gtest.h>

namespace norvelo::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks both directions against the same bytes, so an error made alike in encoding and decoding
// cannot cancel itself out. Kinds 0 and 2 take 12 bytes here; a stroke has an 18-byte head
// followed by 4 bytes for each point.
TEST(WhiteboardAction, LayoutsMatchTheirGoldenBytes)
{
    struct Case {
        const char* name;
        WhiteboardAction action;
        Bytes bytes;
    };
    WhiteboardAction count{0, 3, 7, 0, 0, 0, {}};
    WhiteboardAction clear{2, 0, 0, 0, 0, 0, {}};
    // Coordinates are signed 16-bit values with the low byte first: -2 becomes FE FF and 0x1234
    // becomes 34 12.
    WhiteboardAction stroke{1, 1, 0, 209, 4, 2, {{10, -2}, {0x1234, 0x7FFF}}};
    const Case cases[] = {
        {"visible count", count, {0, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0}},
        {"clear", clear, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"stroke", stroke, {1,    0,    0,    0,    // kind
                            1,    0,    0,    0,    // page
                            209,  0,    0,    0,    // tool
                            4,    2,                // colour, width
                            2,    0,    0,    0,    // n
                            10,   0,    0xFE, 0xFF, // (10, -2)
                            0x34, 0x12, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeWhiteboardAction(c.action), c.bytes) << c.name;
        EXPECT_EQ(DecodeWhiteboardAction(c.bytes), c.action) << c.name;
    }
}

TEST(WhiteboardAction, ShortOrOverlongActionsAreRefused)
{
    auto strokeOf = [](std::uint32_t n, std::size_t length) {
        // The buffer is first made at least 18 bytes long so that the count at offsets 14 to 17
        // can be written, and is then cut to the wanted length. strokeOf(0, 17) therefore loses
        // the last byte of its count.
        Bytes b(std::max<std::size_t>(length, 18), 0);
        b[0] = 1;
        b[14] = static_cast<std::uint8_t>(n);
        b[15] = static_cast<std::uint8_t>(n >> 8);
        b[16] = static_cast<std::uint8_t>(n >> 16);
        b[17] = static_cast<std::uint8_t>(n >> 24);
        b.resize(length);
        return b;
    };
    // Two points need 18 + 2 * 4 = 26 bytes, so 25 is refused and 26 accepted.
    struct Case {
        const char* name;
        Bytes bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"count of 11 bytes", Bytes(11, 0), false},
        {"stroke of 17 bytes", strokeOf(0, 17), false},
        {"two points in 25 bytes", strokeOf(2, 25), false},
        {"two points in 26 bytes", strokeOf(2, 26), true},
        // 18 + 4n wraps to 18 in 32 bits.
        {"n = 0x40000000 in 18 bytes", strokeOf(0x40000000, 18), false},
        {"n = 0xFFFFFFFF", strokeOf(0xFFFFFFFF, 30), false},
        {"no points", strokeOf(0, 18), true},
        {"kind 7 acts as clear", Bytes{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeWhiteboardAction(c.bytes).has_value(), c.accepted) << c.name;
}

// Tests the limit from both sides. With 18 + 4n bytes, a message of at most 65,535 bytes has room
// for no more than 16,379 points.
TEST(WhiteboardAction, AStrokeTooLongForOneMessageIsNotEncoded)
{
    WhiteboardAction a{1, 0, 0, 206, 0, 0, std::vector<PaintPoint>(kMaxActionPoints)};
    EXPECT_EQ(EncodeWhiteboardAction(a).size(), 18 + 4 * kMaxActionPoints);
    EXPECT_LE(EncodeWhiteboardAction(a).size(), 65535u);
    // One point above the limit gives an empty result, not a shortened stroke.
    a.points.emplace_back();
    EXPECT_TRUE(EncodeWhiteboardAction(a).empty());
}

} // namespace

} // namespace norvelo::test
