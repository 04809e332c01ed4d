// SPDX-License-Identifier: GPL-3.0-or-later
// Recording files as found on disk, possibly cut off or altered: the reader keeps whole frames
// only, and a header it decodes encodes back to the same bytes.
#include "media/voice_recording.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    const auto r = norvelo::ParseVoiceRecording(input);
    if (size < norvelo::kRecordingHeaderBytes) {
        if (r.ok())
            std::abort();
        return 0;
    }
    if (!r.ok())
        std::abort();
    const auto& rec = r.value();
    if (rec.frames.size() % norvelo::kCodecFrameBytes != 0 ||
        rec.frames.size() > size - norvelo::kRecordingHeaderBytes ||
        size - norvelo::kRecordingHeaderBytes - rec.frames.size() >= norvelo::kCodecFrameBytes)
        std::abort();
    const auto header = rec.header.encode();
    if (std::memcmp(header.data(), data, header.size()) != 0)
        std::abort();
    if (!rec.frames.empty() &&
        std::memcmp(rec.frames.data(), data + norvelo::kRecordingHeaderBytes, rec.frames.size()))
        std::abort();
    return 0;
}
