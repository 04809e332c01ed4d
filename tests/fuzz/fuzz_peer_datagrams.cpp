// SPDX-License-Identifier: GPL-3.0-or-later
// Received peer datagrams: message pieces and acknowledgements, and voice packets through the
// reorder store. Nothing may read past the datagram, and the store never hands out more than
// it can hold.
#include "engine/reliable_wire.h"
#include "media/voice_packet.h"
#include "media/voice_reorder_buffer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> datagram(data, size);
    if (const auto piece = norvelo::ParsePiece(datagram)) {
        if (piece->data.size() > 512 || piece->pieceIndex >= piece->pieceCount)
            std::abort();
    }
    (void)norvelo::ParseAck(datagram);

    // The input read as a run of voice packets of 216 bytes each.
    static norvelo::VoiceReorderBuffer store;
    store.clear();
    for (std::size_t offset = 0; offset + 216 <= size; offset += 216) {
        const auto packet = norvelo::VoicePacket::parse(datagram.subspan(offset, 216));
        if (!packet)
            continue;
        norvelo::VoiceReorderBuffer::Playable out;
        store.push(packet->sequence, packet->frames, out);
        if (out.count > out.frames.size() || store.held() > 3)
            std::abort();
    }
    return 0;
}
