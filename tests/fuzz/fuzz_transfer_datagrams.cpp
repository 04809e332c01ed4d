// SPDX-License-Identifier: GPL-3.0-or-later
// Received transfer datagrams: file offers, blocks and their acknowledgements, and the name an
// offer proposes. Nothing may read past the datagram, a block's data lies inside it, and a
// proposed name never names another folder.
#include "transfer/block_receiver.h"
#include "transfer/received_name.h"
#include "transfer/transfer_datagrams.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> datagram(data, size);
    if (const auto offer = norvelo::ParseFileOffer(datagram)) {
        if (offer->name.empty() || offer->name.size() > norvelo::kMaxOfferNameUnits)
            std::abort();
        const std::u16string safe = norvelo::SanitiseReceivedName(offer->name);
        if (safe.find_first_of(u"/\\") != std::u16string::npos || safe == u"." || safe == u".." ||
            (!safe.empty() && safe.front() == u'.'))
            std::abort();
        norvelo::BlockReceiver receiver;
        receiver.expect(offer->size);
        if (receiver.blockCount() != norvelo::BlockCount(offer->size))
            std::abort();
    }
    if (const auto block = norvelo::ParseBlock(datagram)) {
        if (block->data.empty() || block->data.size() > norvelo::kBlockBytes ||
            block->data.data() + block->data.size() > data + size)
            std::abort();
        norvelo::BlockReceiver receiver;
        receiver.expect(3 * 1024 + 5);
        const auto g = norvelo::BlockNumber(block->window, block->block);
        if (receiver.take(g, static_cast<std::uint32_t>(block->data.size())) ==
                norvelo::BlockReceiver::Take::New &&
            block->data.size() != norvelo::BlockLength(3 * 1024 + 5, g))
            std::abort();
    }
    (void)norvelo::ParseBlockAck(datagram);
    return 0;
}
