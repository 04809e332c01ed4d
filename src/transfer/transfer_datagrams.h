// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The datagrams of the file and document transfers: block addressing, the block and its
// acknowledgement, and the file offer. The control datagrams without a body are plain peer
// headers (BuildPeerHeader).

#include "protocol/peer_codes.h"
#include "protocol/peer_datagrams.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

inline constexpr std::uint32_t kBlockBytes = 1024;
inline constexpr std::uint32_t kWindowBlocks = 256;
inline constexpr std::uint32_t kWindowBytes = kBlockBytes * kWindowBlocks;
inline constexpr std::size_t kMaxOfferNameUnits = 255;

// Field offsets, shared by the builders and the parsers.
namespace block_layout {
inline constexpr std::size_t Sender = 12, Receiver = 16, Window = 20, Block = 22, Length = 24,
                             Data = 26;
inline constexpr std::size_t AckSize = 24;
inline constexpr std::size_t MaxSize = Data + kBlockBytes;
} // namespace block_layout
namespace offer_layout {
inline constexpr std::size_t Sender = 12, Receiver = 16, Size = 20, Name = 24;
} // namespace offer_layout

// Sizes and positions are 64-bit so that no product of a block number wraps.
inline std::uint64_t BlockCount(std::uint64_t size)
{
    return (size + kBlockBytes - 1) / kBlockBytes;
}
// Bytes of block g of a file of `size` bytes; 0 past the end.
inline std::uint32_t BlockLength(std::uint64_t size, std::uint64_t g)
{
    const std::uint64_t start = g * kBlockBytes;
    if (start >= size)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kBlockBytes, size - start));
}
inline std::uint64_t BlockNumber(std::uint16_t window, std::uint16_t block)
{
    return std::uint64_t{window} * kWindowBlocks + block;
}

struct BlockDatagram {
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    std::uint16_t window = 0;
    std::uint16_t block = 0;
    std::span<const std::uint8_t> data; // 1 to 1,024 bytes, inside the parsed datagram
};

struct BlockAckDatagram {
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    std::uint16_t window = 0;
    std::uint16_t block = 0;
};

struct FileOfferDatagram {
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    std::uint32_t size = 0;
    std::u16string name;
};

// Writes the block header into the first 26 bytes of `out`; the data follows it.
void WriteBlockHeader(std::span<std::uint8_t> out, MsgCode code, std::uint32_t sender,
                      std::uint32_t receiver, std::uint16_t window, std::uint16_t block,
                      std::uint16_t length);
// A block whose length field is 1 to 1,024 and whose data lies inside the datagram.
std::optional<BlockDatagram> ParseBlock(std::span<const std::uint8_t> datagram);

std::vector<std::uint8_t> BuildBlockAck(MsgCode code, std::uint32_t sender, std::uint32_t receiver,
                                        std::uint16_t window, std::uint16_t block);
std::optional<BlockAckDatagram> ParseBlockAck(std::span<const std::uint8_t> datagram);

// The name is the file's name without its folder, at most 255 units.
std::vector<std::uint8_t> BuildFileOffer(std::uint32_t sender, std::uint32_t receiver,
                                         std::uint32_t size, std::u16string_view name);
// An offer whose name ends with its terminator inside the datagram and holds 1 to 255 units.
std::optional<FileOfferDatagram> ParseFileOffer(std::span<const std::uint8_t> datagram);

} // namespace norvelo
