// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_packet.h"

#include "protocol/wire.h"

#include <algorithm>

namespace norvelo {

// Converts the live voice datagram between its fields and its fixed 216 bytes; both directions use
// the same offsets, so a layout change has to be made in serialize and parse together.
VoicePacketBytes VoicePacket::serialize() const
{
    VoicePacketBytes out{};
    wire::storeU32(out.data(), kVoicePacketCode);
    wire::storeRaw32(out.data() + 4, relayIp);
    wire::storeRaw32(out.data() + 8, relayPort);
    std::copy(frames.begin(), frames.end(), out.begin() + kVoiceFramesOffset);
    wire::storeU32(out.data() + kVoiceSequenceOffset, sequence);
    return out;
}

std::optional<VoicePacket> VoicePacket::parse(std::span<const std::uint8_t> datagram)
{
    // The exact size is checked first, so the fixed-offset reads below, ending at byte 215, stay
    // inside the datagram.
    if (datagram.size() != kVoicePacketSize)
        return std::nullopt;
    wire::Reader r(datagram);
    if (r.u32(0) != kVoicePacketCode)
        return std::nullopt;
    VoicePacket p;
    p.relayIp = r.raw32(4);
    p.relayPort = r.raw32(8);
    p.frames = r.bytes<kVoiceFramesBytes>(kVoiceFramesOffset);
    p.sequence = r.u32(kVoiceSequenceOffset);
    return p;
}

} // namespace norvelo
