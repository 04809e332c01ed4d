// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/transfer_datagrams.h"

#include "protocol/wire.h"

namespace norvelo {

// Writes the block, acknowledgement and offer datagrams at the offsets the header fixes, and reads
// them back. The parsers do not look at the code at offset 0, so the caller has to tell the kinds
// apart first. A parsed block only points into the datagram, which must outlive it, while an offer
// holds its own name.
void WriteBlockHeader(std::span<std::uint8_t> out, MsgCode code, std::uint32_t sender,
                      std::uint32_t receiver, std::uint16_t window, std::uint16_t block,
                      std::uint16_t length)
{
    namespace L = block_layout;
    std::uint8_t* p = out.data();
    wire::storeU32(p, static_cast<std::uint32_t>(code));
    // The buffer is the caller's, so bytes 4 to 11 are cleared here and carry nothing left from
    // earlier use.
    wire::storeU32(p + 4, 0);
    wire::storeU32(p + 8, 0);
    wire::storeU32(p + L::Sender, sender);
    wire::storeU32(p + L::Receiver, receiver);
    wire::storeU16(p + L::Window, window);
    wire::storeU16(p + L::Block, block);
    wire::storeU16(p + L::Length, length);
}

std::optional<BlockDatagram> ParseBlock(std::span<const std::uint8_t> datagram)
{
    namespace L = block_layout;
    const wire::Reader r(datagram);
    const std::uint16_t n = r.u16(L::Length);
    // The length is the last header field, so once it has been read the fields before it lie
    // inside too. A length of 1024 needs a datagram of at least 26 + 1024 = 1050 bytes.
    if (!r.ok() || n == 0 || n > kBlockBytes || !r.has(L::Data, n))
        return std::nullopt;
    return BlockDatagram{r.u32(L::Sender), r.u32(L::Receiver), r.u16(L::Window), r.u16(L::Block),
                         r.span(L::Data, n)};
}

std::vector<std::uint8_t> BuildBlockAck(MsgCode code, std::uint32_t sender, std::uint32_t receiver,
                                        std::uint16_t window, std::uint16_t block)
{
    namespace L = block_layout;
    wire::Writer w(L::AckSize);
    w.u32(0, static_cast<std::uint32_t>(code));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    w.u16(L::Window, window);
    w.u16(L::Block, block);
    return w.take();
}

std::optional<BlockAckDatagram> ParseBlockAck(std::span<const std::uint8_t> datagram)
{
    namespace L = block_layout;
    const wire::Reader r(datagram);
    BlockAckDatagram ack{r.u32(L::Sender), r.u32(L::Receiver), r.u16(L::Window), r.u16(L::Block)};
    if (!r.ok())
        return std::nullopt;
    return ack;
}

std::vector<std::uint8_t> BuildFileOffer(std::uint32_t sender, std::uint32_t receiver,
                                         std::uint32_t size, std::u16string_view name)
{
    namespace L = offer_layout;
    name = name.substr(0, kMaxOfferNameUnits);
    // The extra unit is the terminator ParseFileOffer looks for. The loop does not write it, so it
    // relies on the writer starting zeroed. A name of 5 units takes 24 + 2 * 6 = 36 bytes.
    wire::Writer w(L::Name + 2 * (name.size() + 1));
    w.u32(0, static_cast<std::uint32_t>(MsgCode::FileOffer));
    w.u32(L::Sender, sender);
    w.u32(L::Receiver, receiver);
    w.u32(L::Size, size);
    for (std::size_t i = 0; i < name.size(); ++i)
        w.u16(L::Name + 2 * i, name[i]);
    return w.take();
}

std::optional<FileOfferDatagram> ParseFileOffer(std::span<const std::uint8_t> datagram)
{
    namespace L = offer_layout;
    const wire::Reader r(datagram);
    FileOfferDatagram offer{r.u32(L::Sender), r.u32(L::Receiver), r.u32(L::Size), {}};
    if (!r.ok())
        return std::nullopt;
    for (std::size_t at = L::Name; r.has(at, 2); at += 2) {
        const char16_t c = r.u16(at);
        if (c == 0) {
            if (offer.name.empty())
                return std::nullopt;
            return offer;
        }
        // Tested before the append: 255 units and a terminator pass, a 256th unit is refused.
        if (offer.name.size() == kMaxOfferNameUnits)
            return std::nullopt;
        offer.name.push_back(c);
    }
    return std::nullopt; // no terminator inside the datagram
}

} // namespace norvelo
