// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the audio back ends without a sound card share: the output blocks waiting to be played,
// an input signal captured in a loop, and a clock that plays and captures both at its pace.
// SimulatedAudioBackend holds them once; its subclasses say what moves the clock on and where
// the played samples go.

#include "media/audio_backend.h"
#include "media/capture_ring.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace norvelo {

// The output queue. Not locked: SimulatedAudioBackend guards it.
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

// The input signal, repeated for as long as it is captured. Not locked either.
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

class SimulatedAudioBackend : public AudioBackend {
public:
    AudioStatus openOutput() override;
    AudioStatus openInput(CaptureRing& ring) override;
    AudioStatus startInput() override;
    bool writeBlock(std::span<const std::int16_t, kBlockSamples> block) override;
    std::uint64_t playedSamples() override;
    void resetOutput() override;
    void setVolume(std::uint32_t levelWord) override;
    void close() override;

    // Any thread.
    bool isOutputOpen() const;
    bool isInputOpen() const;
    std::size_t queuedBlocks() const;
    std::uint32_t volume() const;

protected:
    // As the output opens, with m_mutex held; an error keeps it closed.
    virtual AudioStatus outputOpening() = 0;
    // As the input opens, without the lock, so that it may read a file and setInputSignal();
    // an error keeps the input closed.
    virtual AudioStatus inputOpening() = 0;
    // What the clock has just played while the output is open (gain applied, silence included),
    // with m_mutex held.
    virtual void outputPlayed(std::span<const std::int16_t> samples) = 0;
    // As the back end closes, with m_mutex held.
    virtual void closing() {}

    // Moves the clock on by `samples`: plays as many from the queue to outputPlayed() while the
    // output is open, and captures as many of the input loop into the ring while input runs.
    void advanceClock(std::size_t samples);
    // The input signal, looped; empty means silence.
    void setInputSignal(std::vector<std::int16_t> pcm);

    // Guards the state below and whatever the subclass keeps beside it for the hooks above.
    mutable std::mutex m_mutex;

private:
    bool m_outputOpen = false;
    bool m_inputOpen = false;
    bool m_inputRunning = false;
    CaptureRing* m_ring = nullptr;
    LoopedSignal m_signal;
    SimulatedOutput m_queue;
    std::uint32_t m_volume = 0xFFFFFFFFu;
};

} // namespace norvelo
