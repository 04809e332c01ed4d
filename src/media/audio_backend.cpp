// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/audio_backend.h"

#include "media/file_audio_backend.h"
#include "media/null_audio_backend.h"
#include "media/portaudio_backend.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace norvelo {

Result<std::unique_ptr<AudioBackend>> makeAudioBackend(std::string_view spec)
{
    if (spec.empty() || spec == "portaudio")
        return std::unique_ptr<AudioBackend>(std::make_unique<PortAudioBackend>());
    if (spec == "null")
        return std::unique_ptr<AudioBackend>(std::make_unique<NullAudioBackend>());
    constexpr std::string_view kFile = "file:";
    // substr() shortens itself to the text there is, so a spec shorter than the prefix simply
    // fails to match.
    if (spec.substr(0, kFile.size()) == kFile) {
        const std::string_view rest = spec.substr(kFile.size());
        // The first comma divides the names: "in.wav,out.wav" splits at 6. Later commas belong to
        // the output name, so an input name cannot contain one.
        const auto comma = rest.find(',');
        if (comma == std::string_view::npos || comma == 0 || comma + 1 == rest.size())
            return Error{0, "NORVELO_AUDIO=file: needs an input and an output WAV, as file:IN,OUT"};
        return std::unique_ptr<AudioBackend>(std::make_unique<FileAudioBackend>(
            std::string(rest.substr(0, comma)), std::string(rest.substr(comma + 1))));
    }
    return Error{0, "unknown audio backend \"" + std::string(spec) +
                        "\" (expected portaudio, null or file:IN,OUT)"};
}

Result<std::unique_ptr<AudioBackend>> audioBackendFromEnvironment()
{
    const char* spec = std::getenv("NORVELO_AUDIO");
    // An unset variable gives a null pointer, from which a string_view must not be built; it
    // becomes an empty spec and so selects PortAudio.
    return makeAudioBackend(spec ? std::string_view(spec) : std::string_view{});
}

// The louder channel wins: 0x4000FFFF has 0xFFFF on the left and 0x4000 on the right, giving
// 0xFFFF.
std::uint16_t gainOf(std::uint32_t levelWord)
{
    return std::max(static_cast<std::uint16_t>(levelWord & 0xFFFFu),
                    static_cast<std::uint16_t>(levelWord >> 16));
}

void applyGain(std::span<std::int16_t> samples, std::uint16_t gain)
{
    if (gain == 0xFFFF)
        return;
    // The product fits 32 bits even at the extreme, -32768 * 65534. Division rounds towards zero:
    // 10000 at gain 32768 becomes 5000.
    for (auto& s : samples)
        s = static_cast<std::int16_t>(static_cast<std::int32_t>(s) * gain / 0xFFFF);
}

} // namespace norvelo
