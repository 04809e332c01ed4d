// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The live voice datagram: 120 ms of speech as four codec frames and a sequence number.
//
//   offset  size  field
//   0       4     u32 message code 0x2009
//   4       4     relay IP word (network order; only meaningful through the second server)
//   8       4     relay port word (network-order port, two zero bytes)
//   12      200   four 50-byte codec frames, frame 0 first
//   212     4     u32 sequence number, 1 for the first packet after each start

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace norvelo {

inline constexpr std::uint32_t kVoicePacketCode = 0x2009;
inline constexpr std::size_t kVoicePacketSize = 216;
inline constexpr std::size_t kVoiceFramesOffset = 12;
inline constexpr std::size_t kVoiceFramesBytes = 200;
inline constexpr std::size_t kVoiceSequenceOffset = 212;
// A datagram shorter than the full packet but still holding all four frames.
inline constexpr std::size_t kVoiceMinFramesSize = kVoiceFramesOffset + kVoiceFramesBytes;

using VoiceFrames = std::array<std::uint8_t, kVoiceFramesBytes>;
using VoicePacketBytes = std::array<std::uint8_t, kVoicePacketSize>;

struct VoicePacket {
    std::uint32_t relayIp = 0;
    std::uint32_t relayPort = 0;
    VoiceFrames frames{};
    std::uint32_t sequence = 0;

    VoicePacketBytes serialize() const;
    // A full 216-byte packet with the voice code; anything else gives none.
    static std::optional<VoicePacket> parse(std::span<const std::uint8_t> datagram);
};

} // namespace norvelo
