// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds the command-link decoder arbitrary bytes cut at arbitrary places: the first byte of
// the input sets the chunk size.

#include "protocol/frame_codec.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    norvelo::FrameDecoder decoder;
    while (!rest.empty()) {
        const std::size_t n = rest.size() < chunk ? rest.size() : chunk;
        decoder.feed(rest.first(n));
        rest = rest.subspan(n);
        while (auto frame = decoder.next()) {
            if (frame->body.size() > norvelo::kMaxFrameBody)
                std::abort();
            // What comes out goes back in unchanged.
            auto again = norvelo::EncodeFrame(frame->command, frame->body);
            if (!again)
                std::abort();
            norvelo::FrameDecoder check;
            check.feed(*again);
            auto same = check.next();
            if (!same || same->command != frame->command || same->body != frame->body)
                std::abort();
        }
    }
    return 0;
}
