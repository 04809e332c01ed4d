// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/frame_codec.h"

#include "protocol/wire.h"

namespace norvelo {

// Builds and takes apart the frames of the command link. Received bytes pile up in one buffer
// through feed(), and next() cuts a frame off its front by moving m_start forward. The first bad
// head sets m_error, which is not reset here, so from then on feed() ignores input and next()
// gives nothing.
std::optional<std::vector<std::uint8_t>> EncodeFrame(std::uint16_t command,
                                                     std::span<const std::uint8_t> body)
{
    if (body.size() > kMaxFrameBody)
        return std::nullopt;
    std::vector<std::uint8_t> out(kFrameHeaderSize + body.size());
    wire::storeU16(out.data(), command);
    wire::storeU16(out.data() + 2, 0);
    wire::storeU32(out.data() + 4, static_cast<std::uint32_t>(body.size()));
    if (!body.empty())
        std::memcpy(out.data() + kFrameHeaderSize, body.data(), body.size());
    return out;
}

void FrameDecoder::feed(std::span<const std::uint8_t> data)
{
    if (failed() || data.empty())
        return;
    // Drop what has been taken before growing, so a long-lived connection keeps a small buffer.
    if (m_start != 0 && m_start >= m_buffer.size() / 2) {
        // Waiting until at least half the buffer is taken means an erase moves no more bytes than
        // it removes.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data.begin(), data.end());
}

std::optional<Frame> FrameDecoder::next()
{
    if (failed() || pending() < kFrameHeaderSize)
        return std::nullopt;
    const std::uint8_t* head = m_buffer.data() + m_start;
    if (wire::loadU16(head + 2) != 0) {
        m_error = FrameError::ReservedNotZero;
        return std::nullopt;
    }
    const std::uint32_t length = wire::loadU32(head + 4);
    // Checked before waiting for the body, so a false length cannot make the buffer grow towards
    // it.
    if (length > kMaxFrameBody) {
        m_error = FrameError::BodyTooLarge;
        return std::nullopt;
    }
    // Cannot wrap, as a whole head is known to be present. A 5-byte body needs 13 pending bytes.
    if (pending() - kFrameHeaderSize < length)
        return std::nullopt;
    Frame frame;
    frame.command = wire::loadU16(head);
    frame.body.assign(head + kFrameHeaderSize, head + kFrameHeaderSize + length);
    m_start += kFrameHeaderSize + length;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return frame;
}

} // namespace norvelo
