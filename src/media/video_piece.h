// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One piece of a compressed video frame, as it crosses the network beside a call:
//
//   offset  size  field
//   0       4     u32 message code 0x2008
//   4       4     relay IP word (network order; only meaningful through the second server)
//   8       4     relay port word (network-order port, two zero bytes)
//   12      4     u32 datagram length, 24 + n
//   16      4     u32 piece serial, one more for every piece sent, across frames
//   20      1     u8 pieces in the frame
//   21      1     u8 index of this piece, from 0
//   22      2     u16 n, data bytes in this piece (260 in all but the last)
//   24      n     bytes index * 260 ... index * 260 + n - 1 of the frame
//
// A frame's piece 0 has serial (serial - index), which names the frame at the receiver.

#include "protocol/peer_datagrams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

inline constexpr std::uint32_t kVideoPieceCode = 0x2008;
inline constexpr std::size_t kVideoPieceHeaderSize = 24;
inline constexpr std::size_t kVideoPieceDataMax = 260;
// The receiver keeps a map of 100 pieces per frame, so no frame may be longer.
inline constexpr std::size_t kVideoPiecesMax = 100;
inline constexpr std::size_t kVideoFrameBytesMax = kVideoPiecesMax * kVideoPieceDataMax;

struct VideoPiece {
    RelayWords relay;
    std::uint32_t serial = 0;
    std::uint8_t count = 0;
    std::uint8_t index = 0;
    std::span<const std::uint8_t> data; // into the datagram it was parsed from

    std::vector<std::uint8_t> serialize() const;
    // A complete piece: the length field is 24 + n and the datagram's size, n is 1..260 (260
    // for every piece but the last), the count 1..100 and the index below it.
    static std::optional<VideoPiece> parse(std::span<const std::uint8_t> datagram);
};

// The number of pieces a frame of `bytes` bytes is cut into.
inline std::size_t VideoPieceCount(std::size_t bytes)
{
    return (bytes + kVideoPieceDataMax - 1) / kVideoPieceDataMax;
}

} // namespace norvelo
