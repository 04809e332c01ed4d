// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The receiver's three frame slots: pieces of up to three frames are gathered side by side,
// a frame is ready once all its pieces are in, and when every slot is busy a newer frame
// takes the slot of the oldest. A frame with a lost piece is thus never shown; it is pushed
// out by later frames.

#include "media/video_piece.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace norvelo {

struct VideoFrameSlot {
    bool InUse = false;
    bool Ready = false;
    std::uint32_t ByteCount = 0;  // data bytes stored
    std::uint32_t BaseSerial = 0; // serial of the frame's piece 0
    std::uint8_t Count = 0;       // pieces in the frame
    std::uint16_t LastPieceBytes = 0;
    std::array<std::uint8_t, kVideoPiecesMax> PieceMap{};
    std::array<std::uint8_t, kVideoFrameBytesMax> Data{};

    void clear();
};

class VideoFrameSlots {
public:
    static constexpr std::size_t kSlotCount = 3;

    enum class Stored {
        Added,     // kept; the frame still lacks pieces
        Completed, // kept, and its frame is now ready
        Duplicate, // already held; ignored
        Dropped,   // older than every frame held while all slots are busy
    };

    // A piece checked by VideoPiece::parse. EngineLock held.
    Stored store(const VideoPiece& piece);

    // The bytes of the first ready frame (slots in order), whose slot is then cleared; nothing
    // when none is ready. EngineLock held.
    std::optional<std::vector<std::uint8_t>> takeReady();

    const VideoFrameSlot& slot(std::size_t i) const { return m_slots[i]; }

private:
    static void place(VideoFrameSlot& slot, const VideoPiece& piece);

    std::array<VideoFrameSlot, kSlotCount> m_slots{};
};

} // namespace norvelo
