// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/fake_voice_link.h"
#include "media/voice_packet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace norvelo {
namespace {

// Pins the byte layout of a voice packet: a 12-byte head, 200 bytes of frames and a little-endian
// sequence at offset 212, 216 bytes in all. One test serializes a packet and parses it back; the
// other hands the parser wrong sizes and a wrong first byte.
TEST(VoicePacket, LayoutMatchesTheWire)
{
    VoicePacket p;
    p.relayIp = 0x04030201;   // as carried: bytes 01 02 03 04
    p.relayPort = 0x00005B1A; // bytes 1A 5B 00 00
    // Each frame byte equals its index, so a shifted or swapped frame shows at the offsets checked
    // below.
    for (std::size_t i = 0; i < p.frames.size(); ++i)
        p.frames[i] = static_cast<std::uint8_t>(i);
    p.sequence = 0x01020304;
    const auto b = p.serialize();
    ASSERT_EQ(b.size(), 216u);
    const std::uint8_t head[12] = {0x09, 0x20, 0, 0, 1, 2, 3, 4, 0x1A, 0x5B, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), b.begin()));
    EXPECT_EQ(b[12], 0);
    EXPECT_EQ(b[12 + 50], 50); // frame 1 starts 50 bytes after frame 0
    EXPECT_EQ(b[12 + 199], 199);
    const std::uint8_t seq[4] = {0x04, 0x03, 0x02, 0x01};
    EXPECT_TRUE(std::equal(std::begin(seq), std::end(seq), b.begin() + 212));

    const auto back = VoicePacket::parse(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sequence, p.sequence);
    EXPECT_EQ(back->frames, p.frames);
    EXPECT_EQ(back->relayIp, p.relayIp);
    EXPECT_EQ(back->relayPort, p.relayPort);
}

TEST(VoicePacket, ParseRefusesOtherSizesAndCodes)
{
    VoicePacketBytes b = VoicePacket{}.serialize();
    EXPECT_FALSE(VoicePacket::parse(std::span(b).first(215)));
    std::vector<std::uint8_t> longer(b.begin(), b.end());
    longer.push_back(0);
    EXPECT_FALSE(VoicePacket::parse(longer));
    // The size is right here, so the refusal can only come from the first byte.
    b[0] = 0x0A;
    EXPECT_FALSE(VoicePacket::parse(b));
}

} // namespace
} // namespace norvelo
