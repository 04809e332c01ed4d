// SPDX-License-Identifier: GPL-3.0-or-later
// Received datagrams of the shared-document lists and of fetching documents: list chunks and
// their acknowledgements, titles, password tries and document infos. Nothing may read past the
// datagram, a chunk never names a place outside the chunk maps, and a document's size is
// bounded.
#include "transfer/doc_datagrams.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvelo;
    const std::span<const std::uint8_t> datagram(data, size);
    if (const auto chunk = ParseDocListChunk(datagram)) {
        if (chunk->count == 0 || chunk->count > kMaxListChunks || chunk->index >= chunk->count ||
            chunk->data.empty() || chunk->data.size() > kListChunkBytes ||
            chunk->data.data() + chunk->data.size() > data + size)
            std::abort();
        if (chunk->index + 1 < chunk->count && chunk->data.size() != kListChunkBytes)
            std::abort();
    }
    if (const auto ack = ParseDocListAck(datagram); ack && ack->index >= kMaxListChunks)
        std::abort();
    if (const auto title = ParseWireTitle(datagram, doc_fetch_layout::Body)) {
        if (title->empty() || title->size() * 2 > kMaxWireTitleBytes)
            std::abort();
        // What is built from a parsed title parses back to it.
        if (ParseWireTitle(BuildTitleDatagram(MsgCode::WbDocRequest, 1, 2, *title),
                           doc_fetch_layout::Body) != *title)
            std::abort();
    }
    if (const auto info = ParseDocInfo(datagram);
        info && (info->size == 0 || info->size > kMaxDocumentBytes))
        std::abort();
    if (const auto p = ParsePasswordDatagram(datagram); p && p->password.size() > 16)
        std::abort();
    (void)ParseReply(datagram);
    return 0;
}
