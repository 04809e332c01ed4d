// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Framing of the command link: every command travels as an 8-byte head (u16 command, u16 zero,
// u32 body length, little-endian) followed by its body. A head that breaks these rules cannot be
// resynchronised, so the decoder stops for good and the caller drops the connection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

inline constexpr std::size_t kFrameHeaderSize = 8;
inline constexpr std::size_t kMaxFrameBody = 16384;

struct Frame {
    std::uint16_t command = 0;
    std::vector<std::uint8_t> body;
};

// The bytes of one frame; nothing when the body is larger than a frame may carry.
std::optional<std::vector<std::uint8_t>> EncodeFrame(std::uint16_t command,
                                                     std::span<const std::uint8_t> body);

enum class FrameError {
    None,
    ReservedNotZero, // the second word of a head is not zero
    BodyTooLarge,    // a head announces more than kMaxFrameBody bytes
};

// Incremental decoder for a byte stream cut at arbitrary places. Feed whatever a read returned,
// then take frames with next() until it gives nothing.
class FrameDecoder {
public:
    void feed(std::span<const std::uint8_t> data);

    // The next complete frame, or nothing when more bytes are needed or the stream is broken.
    std::optional<Frame> next();

    bool failed() const { return m_error != FrameError::None; }
    FrameError error() const { return m_error; }
    // Bytes received but not yet taken as frames.
    std::size_t pending() const { return m_buffer.size() - m_start; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;
    FrameError m_error = FrameError::None;
};

} // namespace norvelo
