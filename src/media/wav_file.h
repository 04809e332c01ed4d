// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// WAV files, read and written through libsndfile: the one place in the program that knows
// their layout. Reading takes the variants a user may pick as a sound (8- or 16-bit PCM, 32-bit
// float, mu-law and A-law; mono or stereo; any rate) and yields 16-bit samples. The voice path
// plays and records 8 kHz mono 16-bit only; voiceSamples() is where a clip becomes that.

#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace norvelo {

// Decoded PCM: interleaved 16-bit samples, `channels` (1 or 2) per frame.
struct SoundClip {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::vector<std::int16_t> samples;

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// Parses a WAV file. Other file types, other sample encodings, more than two channels and a
// file without samples are refused with a reason that starts "not a playable WAV file". A data
// chunk that claims more than the file holds yields the samples that are there, so that a
// recording cut off before its writer finished stays readable.
Result<SoundClip> parseSoundWav(std::span<const std::uint8_t> bytes);
// Reads and parses a WAV file; errors name the path.
Result<SoundClip> readSoundWav(const std::string& path);

// The samples of a clip in the voice path's format. A clip of another rate or with two
// channels is refused: the voice path takes recordings of its own format only.
Result<std::vector<std::int16_t>> voiceSamples(SoundClip clip);
Result<std::vector<std::int16_t>> readVoiceWav(const std::string& path);
Result<std::vector<std::int16_t>> parseVoiceWav(std::span<const std::uint8_t> bytes);

// Writes a voice-format WAV file as samples come. The header is brought up to date after every
// append, so the file is complete at any moment, even when the writer never gets to finish.
class WavWriter {
public:
    WavWriter();
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    Result<bool> open(const std::string& path);
    bool append(std::span<const std::int16_t> samples);
    void finish();
    bool isOpen() const;

private:
    struct File;
    std::unique_ptr<File> m_file;
};

bool writeVoiceWav(const std::string& path, std::span<const std::int16_t> samples);

} // namespace norvelo
