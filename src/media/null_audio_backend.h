// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An audio backend on a virtual clock, for tests: nothing happens until advance() is called,
// which plays queued output into a buffer and captures input from a given signal.

#include "media/simulated_audio.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace norvelo {

class NullAudioBackend final : public SimulatedAudioBackend {
public:
    // Test controls. Any thread.
    void setFailOutputOpen(bool fail);
    void setFailInputOpen(bool fail);
    // The input signal, looped; empty means silence.
    using SimulatedAudioBackend::setInputSignal;
    // Moves the clock on: plays `ms` of queued output and, while input runs, captures `ms`.
    void advance(unsigned ms);
    // Everything played so far (gain applied), including silence played on an empty queue.
    std::vector<std::int16_t> takePlayed();

private:
    AudioStatus outputOpening() override;
    AudioStatus inputOpening() override;
    void outputPlayed(std::span<const std::int16_t> samples) override;

    std::atomic<bool> m_failOutput = false;
    std::atomic<bool> m_failInput = false;
    std::vector<std::int16_t> m_output; // guarded by m_mutex
};

} // namespace norvelo
