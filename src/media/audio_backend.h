// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound devices of the voice path: one input and one output stream, both uncompressed
// PCM, 8,000 samples per second, mono, 16 bits, moved in 120 ms blocks. Input and output are
// opened separately, so a missing microphone still leaves playback.

#include "media/capture_ring.h"
#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace norvelo {

struct AudioOk {};
using AudioStatus = Result<AudioOk>;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Opens the output stream; it plays what writeBlock() queues, and silence when the
    // queue runs dry.
    virtual AudioStatus openOutput() = 0;
    // Opens the input stream. Captured samples are pushed into `ring` from the backend's own
    // thread once startInput() has been called.
    virtual AudioStatus openInput(CaptureRing& ring) = 0;
    virtual AudioStatus startInput() = 0;
    // Queues one block for playing; false when the output is not open or its queue is full.
    virtual bool writeBlock(std::span<const std::int16_t, kBlockSamples> block) = 0;
    // Samples actually played since the output was opened or last reset. Silence played
    // while the queue is empty does not count.
    virtual std::uint64_t playedSamples() = 0;
    // Drops every queued block and sets the played count back to 0.
    virtual void resetOutput() = 0;
    // Output level word: left channel in the low 16 bits, right in the high 16 bits. The
    // stream is mono, so the louder of the two applies.
    virtual void setVolume(std::uint32_t levelWord) = 0;
    // Closes both streams (a no-op for one that is not open).
    virtual void close() = 0;
};

inline constexpr std::size_t kOutputQueueBlocks = 128;

// "portaudio", "null" or "file:IN,OUT" (the value of NORVELO_AUDIO). Empty means portaudio.
Result<std::unique_ptr<AudioBackend>> makeAudioBackend(std::string_view spec);
// The backend named by NORVELO_AUDIO.
Result<std::unique_ptr<AudioBackend>> audioBackendFromEnvironment();

// Applies a 16-bit gain (65,535 = unity) to samples in place.
void applyGain(std::span<std::int16_t> samples, std::uint16_t gain);
std::uint16_t gainOf(std::uint32_t levelWord);

} // namespace norvelo
