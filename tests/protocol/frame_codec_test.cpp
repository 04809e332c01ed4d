// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/frame_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace norvelo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. If
// encoding fails, the test goes on with empty bytes and is marked as failed.
Bytes frameBytes(std::uint16_t command, const Bytes& body)
{
    auto f = EncodeFrame(command, body);
    EXPECT_TRUE(f.has_value());
    return f.value_or(Bytes{});
}

// The head takes 8 bytes: the command in two, two zero bytes and the body length in four, low byte
// first. Three body bytes make 11 in all, and an empty body leaves just the head.
TEST(FrameCodec, EncodesHeadAsCommandZeroAndLength)
{
    const Bytes f = frameBytes(21020, {0xAA, 0xBB, 0xCC});
    // 21020 = 0x521C; length 3.
    EXPECT_EQ(f, (Bytes{0x1C, 0x52, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(frameBytes(21100, {}).size(), kFrameHeaderSize);
}

// The limit itself is still allowed; one byte more gives no frame at all.
TEST(FrameCodec, RefusesToEncodeBodyOverLimit)
{
    EXPECT_TRUE(EncodeFrame(1, Bytes(kMaxFrameBody)).has_value());
    EXPECT_FALSE(EncodeFrame(1, Bytes(kMaxFrameBody + 1)).has_value());
}

// The frames are 14 and 28 bytes long, so out of 42 feeds only the 14th and the last complete one.
TEST(FrameDecoder, ReassemblesFramesSplitAtEveryByte)
{
    Bytes stream = frameBytes(21030, {3, 7, 0, 0, 0, 0});
    const Bytes second = frameBytes(21100, Bytes(20, 0x11));
    stream.insert(stream.end(), second.begin(), second.end());

    FrameDecoder d;
    std::vector<Frame> got;
    for (std::uint8_t b : stream) {
        // The span points at the loop variable, which changes in the next round, so the decoder
        // has to keep its own copy.
        d.feed(std::span(&b, 1));
        while (auto f = d.next())
            got.push_back(std::move(*f));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].command, 21030);
    EXPECT_EQ(got[0].body, (Bytes{3, 7, 0, 0, 0, 0}));
    EXPECT_EQ(got[1].command, 21100);
    EXPECT_EQ(got[1].body, Bytes(20, 0x11));
    EXPECT_FALSE(d.failed());
    EXPECT_EQ(d.pending(), 0u);
}

// The five bodies are 0 to 4 bytes long, so the first frame is nothing but a head and must still
// be delivered.
TEST(FrameDecoder, TakesCoalescedFramesFromOneRead)
{
    Bytes stream;
    for (std::uint16_t c = 0; c < 5; ++c) {
        const Bytes f = frameBytes(static_cast<std::uint16_t>(21600 + c), Bytes(c, 0x42));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    const Bytes partial = frameBytes(21610, Bytes(21, 1));
    // The last frame has 29 bytes. The first 10 are its head and two body bytes; the other 19
    // follow in a second feed.
    stream.insert(stream.end(), partial.begin(), partial.begin() + 10);

    FrameDecoder d;
    d.feed(stream);
    for (std::uint16_t c = 0; c < 5; ++c) {
        auto f = d.next();
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ(f->command, 21600 + c);
        EXPECT_EQ(f->body.size(), c);
    }
    EXPECT_FALSE(d.next().has_value());
    // Counts the bytes that were fed but not yet delivered in a frame.
    EXPECT_EQ(d.pending(), 10u);
    d.feed(std::span(partial).subspan(10));
    auto last = d.next();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->body, Bytes(21, 1));
}

// A body of exactly the limit must come out whole.
TEST(FrameDecoder, AcceptsLargestBodyAndBreaksOnOneMore)
{
    FrameDecoder ok;
    ok.feed(frameBytes(1, Bytes(kMaxFrameBody, 9)));
    auto f = ok.next();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->body.size(), kMaxFrameBody);

    // Only the head of the oversize frame is needed to see the fault.
    FrameDecoder d;
    d.feed(Bytes{0x1C, 0x52, 0, 0, 0x01, 0x40, 0, 0}); // length 16385
    EXPECT_FALSE(d.next().has_value());
    EXPECT_TRUE(d.failed());
    EXPECT_EQ(d.error(), FrameError::BodyTooLarge);
}

// After a bad head the decoder can no longer tell where the next frame begins, so it must not
// deliver the good frame that follows.
TEST(FrameDecoder, BreaksOnNonZeroReservedWordAndStaysBroken)
{
    FrameDecoder d;
    Bytes bad = frameBytes(21020, Bytes(34, 0));
    // This is the second of the two reserved bytes, so a decoder that looked only at the first
    // would miss it.
    bad[3] = 0x01;
    d.feed(bad);
    EXPECT_FALSE(d.next().has_value());
    EXPECT_EQ(d.error(), FrameError::ReservedNotZero);
    d.feed(frameBytes(21100, Bytes(20, 0)));
    EXPECT_FALSE(d.next().has_value());
    EXPECT_TRUE(d.failed());
}

} // namespace
} // namespace norvelo
