// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pieces the back ends without a sound card share: the output blocks waiting to be
// played, and an input signal captured in a loop. Not locked: each back end guards them with
// its own mutex.

#include "media/audio_backend.h"
#include "media/capture_ring.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace norvelo {

class SimulatedOutput {
public:
    void clear()
    {
        m_queue.clear();
        m_headOffset = 0;
        m_played = 0;
    }
    // False when the queue is full: the block is not taken.
    bool push(std::span<const std::int16_t, kBlockSamples> block)
    {
        if (m_queue.size() >= kOutputQueueBlocks)
            return false;
        PcmBlock& b = m_queue.emplace_back();
        std::copy(block.begin(), block.end(), b.begin());
        return true;
    }
    // Plays out.size() samples into `out` with the gain applied; silence once the queue is
    // empty, as a device plays it.
    void play(std::span<std::int16_t> out, std::uint32_t volume)
    {
        std::size_t done = 0;
        while (done < out.size() && !m_queue.empty()) {
            const PcmBlock& front = m_queue.front();
            const std::size_t take = std::min(out.size() - done, kBlockSamples - m_headOffset);
            std::copy_n(front.begin() + static_cast<std::ptrdiff_t>(m_headOffset), take,
                        out.begin() + static_cast<std::ptrdiff_t>(done));
            m_headOffset += take;
            m_played += take;
            done += take;
            if (m_headOffset == kBlockSamples) {
                m_queue.pop_front();
                m_headOffset = 0;
            }
        }
        std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::int16_t{0});
        applyGain(out.first(done), gainOf(volume));
    }
    std::uint64_t played() const { return m_played; }
    std::size_t queuedBlocks() const { return m_queue.size(); }

private:
    std::deque<PcmBlock> m_queue;
    std::size_t m_headOffset = 0; // samples of the front block already played
    std::uint64_t m_played = 0;
};

class LoopedSignal {
public:
    void set(std::vector<std::int16_t> pcm)
    {
        m_signal = std::move(pcm);
        m_position = 0;
    }
    bool empty() const { return m_signal.empty(); }
    // The next out.size() samples of the loop; silence when there is no signal.
    void capture(std::span<std::int16_t> out)
    {
        for (auto& s : out) {
            if (m_signal.empty()) {
                s = 0;
                continue;
            }
            s = m_signal[m_position];
            m_position = (m_position + 1) % m_signal.size();
        }
    }

private:
    std::vector<std::int16_t> m_signal;
    std::size_t m_position = 0;
};

} // namespace norvelo
