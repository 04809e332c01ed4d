// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// WAV files of the voice path's format only: PCM, mono, 8,000 Hz, 16-bit.

#include "platform/result.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace norvelo {

// Reads the samples of a voice-format WAV file. Any other layout is refused.
Result<std::vector<std::int16_t>> readVoiceWav(const std::string& path);
// Parses the bytes of a voice-format WAV file (for files read by other means).
Result<std::vector<std::int16_t>> parseVoiceWav(std::span<const std::uint8_t> bytes);

// Writes a voice-format WAV file as samples come; the header's sizes are filled in by
// finish() (or the destructor).
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    Result<bool> open(const std::string& path);
    bool append(std::span<const std::int16_t> samples);
    void finish();
    bool isOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
    std::uint64_t m_dataBytes = 0;
};

bool writeVoiceWav(const std::string& path, std::span<const std::int16_t> samples);

} // namespace norvelo
