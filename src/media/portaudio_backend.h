// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sound card through PortAudio: a default input stream and a default output stream,
// opened separately. The real-time callbacks only copy samples; everything else happens on
// the callers' threads.

#include "media/audio_backend.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace norvelo {

// Every PortAudio failure becomes one of our errors here and nowhere else (`code` is a
// PaError).
Error paError(int code, const char* what);

// PortAudio does not promise that starting, stopping, opening and closing may happen on two
// threads at once; the voice streams and the sound player take this lock around those calls.
std::mutex& PortAudioSetupMutex();

// Turns off the messages the sound libraries under PortAudio print on their own (dozens of
// lines on a machine without a sound card); our errors say what matters. Once per process,
// before PortAudio is first started.
void QuietSoundLibraries();
// Whether PortAudio finds a default output device at all.
bool PortAudioHasOutputDevice();

class PortAudioBackend final : public AudioBackend {
public:
    PortAudioBackend() = default;
    ~PortAudioBackend() override;
    PortAudioBackend(const PortAudioBackend&) = delete;
    PortAudioBackend& operator=(const PortAudioBackend&) = delete;

    AudioStatus openOutput() override;
    AudioStatus openInput(CaptureRing& ring) override;
    AudioStatus startInput() override;
    bool writeBlock(std::span<const std::int16_t, kBlockSamples> block) override;
    std::uint64_t playedSamples() override;
    void resetOutput() override;
    void setVolume(std::uint32_t levelWord) override;
    void close() override;

    // Real-time callbacks (PortAudio's thread).
    void renderOutput(std::int16_t* out, unsigned long frames);
    void captureInput(const std::int16_t* in, unsigned long frames);

private:
    AudioStatus ensureLibrary();

    std::mutex m_mutex; // callers' side: open, close, reset and the producer of writeBlock
    bool m_library = false;
    void* m_output = nullptr; // PaStream*
    void* m_input = nullptr;
    CaptureRing* m_ring = nullptr;

    // Output queue: single producer (writeBlock under m_mutex), single consumer (callback).
    std::array<PcmBlock, kOutputQueueBlocks> m_queue{};
    std::atomic<std::size_t> m_head{0};
    std::atomic<std::size_t> m_tail{0};
    std::size_t m_frontOffset = 0; // callback only
    std::atomic<std::uint64_t> m_played{0};
    std::atomic<std::uint16_t> m_gain{0xFFFF};
};

} // namespace norvelo
