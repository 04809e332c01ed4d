// SPDX-License-Identifier: GPL-3.0-or-later
// Received video: the input read as a run of pieces into the frame slots, and as a compressed
// frame for the decoder. Nothing may read past a piece or write past a slot, a frame taken from
// the slots is never longer than 100 pieces, and a decoded picture stays within its limits.
#include "media/jpeg_image.h"
#include "media/video_piece.h"
#include "media/video_reassembly.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);

    // Pieces back to back, each as long as its length field says.
    static auto slots = std::make_unique<norvelo::VideoFrameSlots>();
    *slots = norvelo::VideoFrameSlots{};
    std::size_t offset = 0;
    while (offset + norvelo::kVideoPieceHeaderSize <= size) {
        const std::size_t n = input[offset + 22] | (input[offset + 23] << 8);
        const std::size_t length = norvelo::kVideoPieceHeaderSize + n;
        const auto datagram = input.subspan(offset, std::min(length, size - offset));
        offset += datagram.size();
        const auto piece = norvelo::VideoPiece::parse(datagram);
        if (!piece)
            continue;
        if (piece->data.size() > norvelo::kVideoPieceDataMax || piece->index >= piece->count)
            std::abort();
        slots->store(*piece);
        while (const auto frame = slots->takeReady())
            if (frame->size() > norvelo::kVideoFrameBytesMax)
                std::abort();
    }

    if (const auto image = norvelo::decodeJpeg(input)) {
        if (image->width > 640 || image->height > 480 ||
            image->pixels.size() != image->stride() * static_cast<std::size_t>(image->height))
            std::abort();
    }
    return 0;
}
