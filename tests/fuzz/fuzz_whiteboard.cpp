// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds the whiteboard's readers of outside input arbitrary bytes: a BMP file, a JPEG page, a
// received whiteboard action, a document file and a friend's shared-document list. The first
// byte picks the reader. Whatever is accepted must hold together: a bitmap converts to RGB
// rows, a decoded page is a valid bitmap of its size, an action encodes back to what it was,
// and a document's pages lie inside the file.

#include "whiteboard/dib_image.h"
#include "whiteboard/packed_dib.h"
#include "whiteboard/shared_doc_list.h"
#include "whiteboard/whiteboard_action.h"
#include "whiteboard/whiteboard_document.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace norvelo;
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0: {
        const auto dib = ParseBmpFile(input);
        if (!dib)
            return 0;
        const DibHeader h = *ReadDibHeader(dib->bytes);
        std::vector<std::uint8_t> rgb(std::size_t(h.width) * std::size_t(std::abs(h.height)) * 3);
        if (!DibToRgbRows(dib->bytes, rgb))
            std::abort();
        break;
    }
    case 1: {
        CDibImage image;
        if (image.LoadJpegMemory(input) != 1)
            return 0;
        if (!DibIsValid(image.Dib().bytes) || image.Width() < 1 || image.Height() < 1)
            std::abort();
        break;
    }
    case 3: {
        const auto doc = ParseWhiteboardDocument(input);
        if (!doc)
            return 0;
        for (const auto& page : doc->pages)
            if (page.data() < input.data() ||
                page.data() + page.size() > input.data() + input.size())
                std::abort();
        break;
    }
    case 4: {
        for (const SharedDocEntry& e : ParseSharedDocList(input))
            if (e.title.size() > kMaxListedTitleBytes / 2)
                std::abort();
        break;
    }
    default: {
        const auto action = DecodeWhiteboardAction(input);
        if (!action)
            return 0;
        const auto again = DecodeWhiteboardAction(EncodeWhiteboardAction(*action));
        if (!again || !(*again == *action))
            std::abort();
        break;
    }
    }
    return 0;
}
