// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The datagrams of the shared-document list broadcast and of fetching a friend's document:
// the list's chunks and their acknowledgements, and the fetch's control datagrams. A title on
// the wire is UTF-16 without terminator after its u16 length in bytes. The blocks of a
// document and their acknowledgements are the block sender's (transfer_datagrams.h).

#include "protocol/peer_codes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

inline constexpr std::size_t kListChunkBytes = 1024;
// The chunk maps of both sides hold this many chunks; a count above it is never filed.
inline constexpr std::size_t kMaxListChunks = 512;
// A title of at most 511 UTF-16 units, so that a terminator still fits its 1,024-byte field.
inline constexpr std::size_t kMaxWireTitleBytes = 1022;
// The typed password travels as 16 UTF-16 units, zero-filled.
inline constexpr std::size_t kWirePasswordBytes = 32;
// A document larger than this is not fetched: its size comes from the owner.
inline constexpr std::uint32_t kMaxDocumentBytes = 256u * 1024 * 1024;

namespace doc_list_layout {
inline constexpr std::size_t Sender = 12, Receiver = 16, Version = 20, Count = 22, Index = 24,
                             Length = 26, Data = 28;
inline constexpr std::size_t AckVersion = 20, AckIndex = 22, AckSize = 24;
} // namespace doc_list_layout

namespace doc_fetch_layout {
inline constexpr std::size_t Sender = 12, Receiver = 16, Body = 20;
inline constexpr std::size_t ReplySize = 21;
// WbDocInfo: the size before the title.
inline constexpr std::size_t InfoTitle = 24;
} // namespace doc_fetch_layout

struct DocListChunkDatagram {
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    std::uint16_t version = 0;
    std::uint16_t count = 0;
    std::uint16_t index = 0;
    std::span<const std::uint8_t> data; // inside the parsed datagram
};

struct DocListAckDatagram {
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    std::uint16_t version = 0;
    std::uint16_t index = 0;
};

// The chunk datagrams of a list: (length + 1023) / 1024 of them, each with the own number
// and the receiver left 0 for the sender to fill in.
std::vector<std::vector<std::uint8_t>> CutDocListChunks(std::span<const std::uint8_t> list,
                                                        std::uint16_t version);
std::vector<std::uint8_t> BuildDocListChunk(std::uint32_t sender, std::uint32_t receiver,
                                            std::uint16_t version, std::uint16_t count,
                                            std::uint16_t index,
                                            std::span<const std::uint8_t> data);
// A chunk whose count is 1 to 512, whose index is below it, and whose 1 to 1,024 data bytes lie
// inside the datagram. Every chunk but the last carries exactly 1,024 bytes.
std::optional<DocListChunkDatagram> ParseDocListChunk(std::span<const std::uint8_t> datagram);

std::vector<std::uint8_t> BuildDocListAck(std::uint32_t sender, std::uint32_t receiver,
                                          std::uint16_t version, std::uint16_t index);
std::optional<DocListAckDatagram> ParseDocListAck(std::span<const std::uint8_t> datagram);

// WbShareOpen, WbDocRequest and WbDocReady: the peer header and a title.
std::vector<std::uint8_t> BuildTitleDatagram(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, std::u16string_view title);
// WbShareOpenReply (1: a password is needed) and WbPasswordReply (1: accepted).
std::vector<std::uint8_t> BuildReplyDatagram(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, bool yes);
// WbPassword: the title, then the typed password as 16 UTF-16 units.
std::vector<std::uint8_t> BuildPasswordDatagram(std::uint32_t sender, std::uint32_t receiver,
                                                std::u16string_view title,
                                                std::u16string_view password);
// WbDocInfo: the document's size, then its title.
std::vector<std::uint8_t> BuildDocInfo(std::uint32_t sender, std::uint32_t receiver,
                                       std::uint32_t size, std::u16string_view title);

// A title of 1 to 1,022 bytes, an even number, inside the datagram at `offset`.
std::optional<std::u16string> ParseWireTitle(std::span<const std::uint8_t> datagram,
                                             std::size_t offset);
std::optional<bool> ParseReply(std::span<const std::uint8_t> datagram);

struct PasswordDatagram {
    std::u16string title;
    std::u16string password; // up to its first NUL unit
};
std::optional<PasswordDatagram> ParsePasswordDatagram(std::span<const std::uint8_t> datagram);

struct DocInfoDatagram {
    std::uint32_t size = 0;
    std::u16string title;
};
// An info whose size is 1 to kMaxDocumentBytes and whose title is well formed.
std::optional<DocInfoDatagram> ParseDocInfo(std::span<const std::uint8_t> datagram);

} // namespace norvelo
