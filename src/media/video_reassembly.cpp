// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_reassembly.h"

#include <cstring>

namespace norvelo {

void VideoFrameSlot::clear()
{
    InUse = false;
    Ready = false;
    ByteCount = 0;
    BaseSerial = 0;
    Count = 0;
    LastPieceBytes = 0;
    PieceMap.fill(0);
}

void VideoFrameSlots::place(VideoFrameSlot& slot, const VideoPiece& piece)
{
    const std::size_t at = static_cast<std::size_t>(piece.index) * kVideoPieceDataMax;
    // parse() holds the index below 100 and n to 260, so this never passes the slot's end.
    std::memcpy(slot.Data.data() + at, piece.data.data(), piece.data.size());
    slot.PieceMap[piece.index] = 1;
    slot.ByteCount += static_cast<std::uint32_t>(piece.data.size());
    if (piece.index + 1 == piece.count)
        slot.LastPieceBytes = static_cast<std::uint16_t>(piece.data.size());
}

VideoFrameSlots::Stored VideoFrameSlots::store(const VideoPiece& piece)
{
    const std::uint32_t base = piece.serial - piece.index;
    VideoFrameSlot* target = nullptr;
    VideoFrameSlot* free = nullptr;
    for (VideoFrameSlot& s : m_slots) {
        if (!s.InUse) {
            free = &s; // the highest free slot is taken
            continue;
        }
        // A frame is its first piece's serial and its count together, so a damaged count
        // cannot put one frame's piece into another's slot.
        if (!target && s.BaseSerial == base && s.Count == piece.count)
            target = &s;
    }

    if (target) {
        if (target->PieceMap[piece.index])
            return Stored::Duplicate;
    } else {
        if (!free) {
            VideoFrameSlot* oldest = &m_slots[0];
            for (VideoFrameSlot& s : m_slots)
                if (s.BaseSerial <= oldest->BaseSerial)
                    oldest = &s; // on equal bases the later slot
            if (piece.serial < oldest->BaseSerial)
                return Stored::Dropped;
            free = oldest;
        }
        free->clear();
        free->InUse = true;
        free->BaseSerial = base;
        free->Count = piece.count;
        target = free;
    }
    place(*target, piece);

    std::size_t run = 0;
    while (run < target->Count && target->PieceMap[run])
        ++run;
    if (run == target->Count && !target->Ready) {
        target->Ready = true;
        return Stored::Completed;
    }
    return Stored::Added;
}

std::optional<std::vector<std::uint8_t>> VideoFrameSlots::takeReady()
{
    for (VideoFrameSlot& s : m_slots) {
        if (!s.Ready)
            continue;
        // The length follows from the pieces, never from what was added up on the way.
        const std::size_t length =
            (static_cast<std::size_t>(s.Count) - 1) * kVideoPieceDataMax + s.LastPieceBytes;
        std::vector<std::uint8_t> bytes(s.Data.begin(), s.Data.begin() + length);
        s.clear();
        return bytes;
    }
    return std::nullopt;
}

} // namespace norvelo
