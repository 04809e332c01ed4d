// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sending side's place in the pending frame: the frame is cut into pieces of 260 bytes,
// one per call, and every piece gets the next serial, across frames.

#include "media/video_piece.h"

#include <cstdint>
#include <vector>

namespace norvelo {

class VideoSender {
public:
    // Serials start again from 1.
    void ResetVideoSendState();
    // A new compressed frame (at most 26,000 bytes), sent from its first piece.
    void setFrame(std::vector<std::uint8_t> frame);
    // Forgets the pending frame.
    void clear();
    bool pending() const { return !m_frame.empty(); }

    // The next piece's datagram, relay words zero. After the frame's last piece nothing is
    // pending any more. Empty when nothing is pending.
    std::vector<std::uint8_t> nextPiece();

    std::uint32_t PieceSerial = 0; // the last serial sent
    std::size_t FrameOffset = 0;   // bytes of the pending frame already sent
    std::uint8_t PieceIndex = 0;   // index of the next piece

private:
    std::vector<std::uint8_t> m_frame;
};

} // namespace norvelo
