// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_piece.h"

#include "protocol/wire.h"

namespace norvelo {

// Converts a video piece to and from its datagram. serialize writes the fields as they stand and
// derives both lengths from `data`; the range checks are all in parse, which gives nothing when
// one fails.
std::vector<std::uint8_t> VideoPiece::serialize() const
{
    std::vector<std::uint8_t> out(kVideoPieceHeaderSize + data.size());
    std::uint8_t* p = out.data();
    wire::storeU32(p, kVideoPieceCode);
    wire::storeRaw32(p + 4, relay.ip);
    wire::storeRaw32(p + 8, relay.port);
    wire::storeU32(p + 12, static_cast<std::uint32_t>(out.size()));
    wire::storeU32(p + 16, serial);
    p[20] = count;
    p[21] = index;
    wire::storeU16(p + 22, static_cast<std::uint16_t>(data.size()));
    if (!data.empty())
        std::memcpy(p + kVideoPieceHeaderSize, data.data(), data.size());
    return out;
}

std::optional<VideoPiece> VideoPiece::parse(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() < kVideoPieceHeaderSize)
        return std::nullopt;
    const std::uint8_t* p = datagram.data();
    if (wire::loadU32(p) != kVideoPieceCode)
        return std::nullopt;
    VideoPiece piece;
    piece.relay = {wire::loadRaw32(p + 4), wire::loadRaw32(p + 8)};
    const std::uint32_t length = wire::loadU32(p + 12);
    piece.serial = wire::loadU32(p + 16);
    piece.count = p[20];
    piece.index = p[21];
    const std::size_t n = wire::loadU16(p + 22);
    // A last piece of 40 bytes must carry the length 24 + 40 = 64, and a datagram cut shorter than
    // that is refused before its data is touched.
    if (n == 0 || n > kVideoPieceDataMax || length != kVideoPieceHeaderSize + n ||
        datagram.size() < length)
        return std::nullopt;
    // Keeps index below count and count within 100, so the receiver's map of pieces is not
    // overrun.
    if (piece.count == 0 || piece.count > kVideoPiecesMax || piece.index >= piece.count)
        return std::nullopt;
    // Only the last piece may be short; a short middle piece would leave a hole in the frame.
    if (piece.index + 1 < piece.count && n != kVideoPieceDataMax)
        return std::nullopt;
    // Borrows the bytes without copying, so the datagram must outlive the piece.
    piece.data = datagram.subspan(kVideoPieceHeaderSize, n);
    return piece;
}

} // namespace norvelo
