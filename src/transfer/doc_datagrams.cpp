// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/doc_datagrams.h"

#include "protocol/wire.h"

#include <algorithm>

namespace norvelo {

namespace {

// Turns the fields of list chunks, titles, replies, passwords and document infos into byte
// vectors, and reads them back with every length checked. The builders size the buffer first, then
// write the message code at offset 0 and the numbers at the offsets of the layout namespaces. The
// parsers do not look at the code, since the caller has chosen the parser by it, and return
// nullopt for a datagram that breaks a rule. Titles go through one writer and one reader, so both
// sides agree on the length prefix. No state is kept between calls.
void writeTitle(wire::Writer& w, std::size_t at, std::u16string_view title)
{
    // The length is in bytes, not units. Callers pass the title through boundedTitle first, so it
    // is at most 1,022 and the narrowing loses nothing.
    w.u16(at, static_cast<std::uint16_t>(2 * title.size()));
    for (std::size_t i = 0; i < title.size(); ++i)
        w.u16(at + 2 + 2 * i, title[i]);
}

// Cuts to 511 units without an error. A title that was cut no longer equals the full one on the
// other side, so a caller that compares titles has to refuse longer ones itself, as startFetch
// does.
std::u16string_view boundedTitle(std::u16string_view title)
{
    return title.substr(0, kMaxWireTitleBytes / 2);
}

} // namespace

// The data length is narrowed to 16 bits and not checked here. CutDocListChunks passes at most
// 1,024 bytes, which is also the most ParseDocListChunk accepts.
std::vector<std::uint8_t> BuildDocListChunk(std::uint32_t sender, std::uint32_t receiver,
                                            std::uint16_t version, std::uint16_t count,
                                            std::uint16_t index, std::span<const std::uint8_t> data)
{
    namespace L = doc_list_layout;
    wire::Writer w(L::Data + data.size());
    w.u32(0, static_cast<std::uint32_t>(MsgCode::DocListChunk));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    w.u16(L::Version, version);
    w.u16(L::Count, count);
    w.u16(L::Index, index);
    w.u16(L::Length, static_cast<std::uint16_t>(data.size()));
    w.bytes(L::Data, data);
    return w.take();
}

// Splits the list at multiples of 1,024 bytes. A list of 2,500 bytes gives (2,500 + 1,023) / 1,024
// = 3 chunks with 1,024, 1,024 and 452 bytes.
std::vector<std::vector<std::uint8_t>> CutDocListChunks(std::span<const std::uint8_t> list,
                                                        std::uint16_t version)
{
    std::vector<std::vector<std::uint8_t>> chunks;
    const std::size_t count = (list.size() + kListChunkBytes - 1) / kListChunkBytes;
    // An empty list and one above 512 * 1,024 = 524,288 bytes both give no chunks, so the caller
    // cannot tell the two apart from the result.
    if (count == 0 || count > kMaxListChunks)
        return chunks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * kListChunkBytes;
        const std::size_t n = std::min(kListChunkBytes, list.size() - at);
        chunks.push_back(BuildDocListChunk(0, 0, version, static_cast<std::uint16_t>(count),
                                           static_cast<std::uint16_t>(i), list.subspan(at, n)));
    }
    return chunks;
}

// The returned data is a view into the datagram, so the caller must copy it before the receive
// buffer is reused.
std::optional<DocListChunkDatagram> ParseDocListChunk(std::span<const std::uint8_t> datagram)
{
    namespace L = doc_list_layout;
    const wire::Reader r(datagram);
    DocListChunkDatagram c{r.u32(L::Sender), r.u32(L::Receiver), r.u16(L::Version),
                           r.u16(L::Count),  r.u16(L::Index),    {}};
    const std::uint16_t n = r.u16(L::Length);
    // Nothing that was read is trusted before ok() confirms that the fields lay inside the
    // datagram. The length is then checked on its own against the bytes that are really there.
    if (!r.ok() || c.count == 0 || c.count > kMaxListChunks || c.index >= c.count || n == 0 ||
        n > kListChunkBytes || !r.has(L::Data, n))
        return std::nullopt;
    // Only the last chunk may be short: a short one elsewhere would leave a hole in the list.
    if (c.index + 1 < c.count && n != kListChunkBytes)
        return std::nullopt;
    c.data = r.span(L::Data, n);
    return c;
}

std::vector<std::uint8_t> BuildDocListAck(std::uint32_t sender, std::uint32_t receiver,
                                          std::uint16_t version, std::uint16_t index)
{
    namespace L = doc_list_layout;
    wire::Writer w(L::AckSize);
    w.u32(0, static_cast<std::uint32_t>(MsgCode::DocListChunkAck));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    w.u16(L::AckVersion, version);
    w.u16(L::AckIndex, index);
    return w.take();
}

// Any index below 512 passes. The ack does not carry the count, so whether the list really has
// such a chunk is left to the caller.
std::optional<DocListAckDatagram> ParseDocListAck(std::span<const std::uint8_t> datagram)
{
    namespace L = doc_list_layout;
    const wire::Reader r(datagram);
    DocListAckDatagram a{r.u32(L::Sender), r.u32(L::Receiver), r.u16(L::AckVersion),
                         r.u16(L::AckIndex)};
    if (!r.ok() || a.index >= kMaxListChunks)
        return std::nullopt;
    return a;
}

std::vector<std::uint8_t> BuildTitleDatagram(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, std::u16string_view title)
{
    namespace L = doc_fetch_layout;
    title = boundedTitle(title);
    // A title of 5 units gives 20 + 2 + 10 = 32 bytes. The title must be cut before this, or the
    // size and the written length would disagree.
    wire::Writer w(L::Body + 2 + 2 * title.size());
    w.u32(0, static_cast<std::uint32_t>(code));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    writeTitle(w, L::Body, title);
    return w.take();
}

std::vector<std::uint8_t> BuildReplyDatagram(MsgCode code, std::uint32_t sender,
                                             std::uint32_t receiver, bool yes)
{
    namespace L = doc_fetch_layout;
    wire::Writer w(L::ReplySize);
    w.u32(0, static_cast<std::uint32_t>(code));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    w.u8(L::Body, yes ? 1 : 0);
    return w.take();
}

// The title has a variable length, so the password field starts right behind it and has no fixed
// offset. With a title of 5 units it takes bytes 32 to 63.
std::vector<std::uint8_t> BuildPasswordDatagram(std::uint32_t sender, std::uint32_t receiver,
                                                std::u16string_view title,
                                                std::u16string_view password)
{
    namespace L = doc_fetch_layout;
    title = boundedTitle(title);
    // The field has 16 units, and a longer password would run past the end of the buffer.
    password = password.substr(0, kWirePasswordBytes / 2);
    const std::size_t passwordAt = L::Body + 2 + 2 * title.size();
    wire::Writer w(passwordAt + kWirePasswordBytes);
    w.u32(0, static_cast<std::uint32_t>(MsgCode::WbPassword));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    writeTitle(w, L::Body, title);
    for (std::size_t i = 0; i < password.size(); ++i)
        w.u16(passwordAt + 2 * i, password[i]);
    return w.take();
}

std::vector<std::uint8_t> BuildDocInfo(std::uint32_t sender, std::uint32_t receiver,
                                       std::uint32_t size, std::u16string_view title)
{
    namespace L = doc_fetch_layout;
    title = boundedTitle(title);
    wire::Writer w(L::InfoTitle + 2 + 2 * title.size());
    w.u32(0, static_cast<std::uint32_t>(MsgCode::WbDocInfo));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    w.u32(L::Body, size);
    writeTitle(w, L::InfoTitle, title);
    return w.take();
}

// Shared by the datagrams that carry a title. The offset is a parameter because WbDocInfo has the
// size in front of it.
std::optional<std::u16string> ParseWireTitle(std::span<const std::uint8_t> datagram,
                                             std::size_t offset)
{
    const wire::Reader r(datagram);
    const std::size_t n = r.u16(offset);
    // An odd length would split a UTF-16 unit, and a zero length is refused, so a returned title
    // is never empty.
    if (!r.ok() || n == 0 || n > kMaxWireTitleBytes || n % 2 != 0 || !r.has(offset + 2, n))
        return std::nullopt;
    std::u16string title(n / 2, u'\0');
    for (std::size_t i = 0; i < title.size(); ++i)
        title[i] = static_cast<char16_t>(r.u16(offset + 2 + 2 * i));
    return title;
}

// Exactly 1 means yes and any other value means no. A datagram too short to hold the answer gives
// nullopt, so that it is not taken for a refusal.
std::optional<bool> ParseReply(std::span<const std::uint8_t> datagram)
{
    const wire::Reader r(datagram);
    const std::uint8_t v = r.u8(doc_fetch_layout::Body);
    if (!r.ok())
        return std::nullopt;
    return v == 1;
}

std::optional<PasswordDatagram> ParsePasswordDatagram(std::span<const std::uint8_t> datagram)
{
    namespace L = doc_fetch_layout;
    auto title = ParseWireTitle(datagram, L::Body);
    if (!title)
        return std::nullopt;
    // Follows from the parsed title, the same way BuildPasswordDatagram places the field. The
    // title's length has been checked by now.
    const std::size_t at = L::Body + 2 + 2 * title->size();
    const wire::Reader r(datagram);
    // The whole field must be present even for a short password, which lets the loop below read
    // without further checks.
    if (!r.has(at, kWirePasswordBytes))
        return std::nullopt;
    PasswordDatagram p{std::move(*title), {}};
    for (std::size_t i = 0; i < kWirePasswordBytes / 2; ++i) {
        const auto c = static_cast<char16_t>(r.u16(at + 2 * i));
        // The first zero unit ends the password. Without one, all 16 units belong to it.
        if (c == 0)
            break;
        p.password.push_back(c);
    }
    return p;
}

std::optional<DocInfoDatagram> ParseDocInfo(std::span<const std::uint8_t> datagram)
{
    namespace L = doc_fetch_layout;
    const wire::Reader r(datagram);
    const std::uint32_t size = r.u32(L::Body);
    // The size comes from the other side and later sets how much is received, so zero and anything
    // above the limit end here, before the title is read.
    if (!r.ok() || size == 0 || size > kMaxDocumentBytes)
        return std::nullopt;
    auto title = ParseWireTitle(datagram, L::InfoTitle);
    if (!title)
        return std::nullopt;
    return DocInfoDatagram{size, std::move(*title)};
}

} // namespace norvelo
