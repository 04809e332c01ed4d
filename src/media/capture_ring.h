// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hand-over of captured audio from a device callback to the thread that encodes it.
// One producer (the capture callback) and one consumer (the voice capture thread). The
// producer never blocks, locks or allocates, so it is safe in a real-time audio callback;
// when the consumer falls behind, the newest samples are dropped.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <semaphore>
#include <span>

namespace norvelo {

inline constexpr std::size_t kBlockSamples = 960; // 120 ms at 8 kHz
using PcmBlock = std::array<std::int16_t, kBlockSamples>;

class CaptureRing {
public:
    static constexpr std::size_t kCapacity = 16; // blocks; about 2 s of slack

    // Producer side. Samples may come in any count; whole blocks are published.
    void push(std::span<const std::int16_t> samples)
    {
        while (!samples.empty()) {
            const std::size_t take = std::min(samples.size(), kBlockSamples - m_fill);
            std::copy_n(samples.data(), take, m_partial.data() + m_fill);
            m_fill += take;
            samples = samples.subspan(take);
            if (m_fill == kBlockSamples) {
                m_fill = 0;
                publish();
            }
        }
    }

    // Consumer side: waits up to `timeout` for a block. False on time-out.
    bool pop(PcmBlock& out, std::chrono::milliseconds timeout)
    {
        if (!m_ready.try_acquire_for(timeout))
            return false;
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire))
            return false; // woken without data
        out = m_blocks[tail % kCapacity];
        m_tail.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side, from another thread: ends a pending pop() early.
    void wake() { m_ready.release(); }

    // Only while neither side runs (before a start, after a stop).
    void clear()
    {
        while (m_ready.try_acquire()) {
        }
        m_head.store(0);
        m_tail.store(0);
        m_fill = 0;
    }

private:
    void publish()
    {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) >= kCapacity)
            return;
        m_blocks[head % kCapacity] = m_partial;
        m_head.store(head + 1, std::memory_order_release);
        m_ready.release();
    }

    std::array<PcmBlock, kCapacity> m_blocks{};
    PcmBlock m_partial{};
    std::size_t m_fill = 0;
    std::atomic<std::size_t> m_head{0};
    std::atomic<std::size_t> m_tail{0};
    std::counting_semaphore<2 * kCapacity> m_ready{0}; // published blocks plus a wake-up
};

} // namespace norvelo
