// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An audio backend on a virtual clock, for tests: nothing happens until advance() is called,
// which plays queued output into a buffer and captures input from a given signal.

#include "media/audio_backend.h"
#include "media/simulated_audio.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace norvelo {

class NullAudioBackend final : public AudioBackend {
public:
    AudioStatus openOutput() override;
    AudioStatus openInput(CaptureRing& ring) override;
    AudioStatus startInput() override;
    bool writeBlock(std::span<const std::int16_t, kBlockSamples> block) override;
    std::uint64_t playedSamples() override;
    void resetOutput() override;
    void setVolume(std::uint32_t levelWord) override;
    void close() override;

    // Test controls. Any thread.
    void setFailOutputOpen(bool fail);
    void setFailInputOpen(bool fail);
    // The input signal, looped; empty means silence.
    void setInputSignal(std::vector<std::int16_t> pcm);
    // Moves the clock on: plays `ms` of queued output and, while input runs, captures `ms`.
    void advance(unsigned ms);
    // Everything played so far (gain applied), including silence played on an empty queue.
    std::vector<std::int16_t> takePlayed();
    bool isOutputOpen() const;
    bool isInputOpen() const;
    std::size_t queuedBlocks() const;
    std::uint32_t volume() const;

private:
    mutable std::mutex m_mutex;
    bool m_failOutput = false;
    bool m_failInput = false;
    bool m_outputOpen = false;
    bool m_inputOpen = false;
    bool m_inputRunning = false;
    CaptureRing* m_ring = nullptr;
    LoopedSignal m_signal;
    SimulatedOutput m_queue;
    std::uint32_t m_volume = 0xFFFFFFFFu;
    std::vector<std::int16_t> m_output;
};

} // namespace norvelo
