// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_sender.h"

namespace norvelo {

// Hands one compressed frame out as serialized pieces: setFrame() loads it, each nextPiece() cuts
// the next slice, and the frame is dropped after its last one.
void VideoSender::ResetVideoSendState()
{
    PieceSerial = 0;
    FrameOffset = 0;
}

void VideoSender::setFrame(std::vector<std::uint8_t> frame)
{
    m_frame = std::move(frame);
    FrameOffset = 0;
    PieceIndex = 0;
}

void VideoSender::clear()
{
    m_frame.clear();
    FrameOffset = 0;
    PieceIndex = 0;
}

std::vector<std::uint8_t> VideoSender::nextPiece()
{
    if (m_frame.empty() || FrameOffset >= m_frame.size())
        return {};
    ++PieceSerial;
    // A 600-byte frame is cut into 260, 260 and 80 bytes.
    const std::size_t remaining = m_frame.size() - FrameOffset;
    const std::size_t n = remaining > kVideoPieceDataMax ? kVideoPieceDataMax : remaining;
    VideoPiece piece;
    piece.serial = PieceSerial;
    piece.count = static_cast<std::uint8_t>(VideoPieceCount(m_frame.size()));
    piece.index = PieceIndex++;
    // The span only points into m_frame, so serialize() has to run before clear().
    piece.data = std::span<const std::uint8_t>(m_frame.data() + FrameOffset, n);
    auto datagram = piece.serialize();
    FrameOffset += n;
    if (FrameOffset >= m_frame.size())
        clear();
    return datagram;
}

} // namespace norvelo
