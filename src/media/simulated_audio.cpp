// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/simulated_audio.h"

namespace norvelo {

// Plays queued output blocks and captures a looped input signal in memory, without a sound card.
// Samples leave the queue or reach the ring only in advanceClock(); the other methods change the
// state it works on. m_mutex guards that state, and the subclass hooks decide whether an opening
// succeeds and where played samples go. Input needs two steps, openInput() and then startInput(),
// before the ring gets anything.
AudioStatus SimulatedAudioBackend::openOutput()
{
    std::lock_guard lock(m_mutex);
    auto opening = outputOpening();
    if (!opening)
        return opening;
    m_outputOpen = true;
    m_queue.clear();
    return AudioOk{};
}

AudioStatus SimulatedAudioBackend::openInput(CaptureRing& ring)
{
    // Called before locking, because the hook may call setInputSignal(), which takes the same
    // non-recursive mutex.
    auto opening = inputOpening();
    if (!opening)
        return opening;
    std::lock_guard lock(m_mutex);
    m_ring = &ring;
    m_inputOpen = true;
    m_inputRunning = false;
    return AudioOk{};
}

AudioStatus SimulatedAudioBackend::startInput()
{
    std::lock_guard lock(m_mutex);
    if (!m_inputOpen)
        return Error{0, "input not open"};
    m_inputRunning = true;
    return AudioOk{};
}

bool SimulatedAudioBackend::writeBlock(std::span<const std::int16_t, kBlockSamples> block)
{
    std::lock_guard lock(m_mutex);
    // A closed output refuses the block before the queue is touched; an open one refuses it only
    // when the queue is full.
    return m_outputOpen && m_queue.push(block);
}

std::uint64_t SimulatedAudioBackend::playedSamples()
{
    std::lock_guard lock(m_mutex);
    return m_queue.played();
}

void SimulatedAudioBackend::resetOutput()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void SimulatedAudioBackend::setVolume(std::uint32_t levelWord)
{
    std::lock_guard lock(m_mutex);
    m_volume = levelWord;
}

void SimulatedAudioBackend::close()
{
    std::lock_guard lock(m_mutex);
    closing();
    m_outputOpen = false;
    m_inputOpen = false;
    m_inputRunning = false;
    m_ring = nullptr;
    m_queue.clear();
}

bool SimulatedAudioBackend::isOutputOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_outputOpen;
}

bool SimulatedAudioBackend::isInputOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_inputOpen;
}

std::size_t SimulatedAudioBackend::queuedBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.queuedBlocks();
}

std::uint32_t SimulatedAudioBackend::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

void SimulatedAudioBackend::advanceClock(std::size_t samples)
{
    // Allocated before the lock is taken. One buffer serves both directions in turn, since
    // capture() overwrites every sample that play() left in it.
    std::vector<std::int16_t> buffer(samples);
    std::lock_guard lock(m_mutex);
    if (m_outputOpen) {
        m_queue.play(buffer, m_volume);
        outputPlayed(buffer);
    }
    // The ring takes its pushes without waiting, so holding the lock here costs nothing, and
    // it keeps close() from returning while a push into the ring is under way.
    if (m_inputRunning && m_ring) {
        m_signal.capture(buffer);
        m_ring->push(buffer);
    }
}

void SimulatedAudioBackend::setInputSignal(std::vector<std::int16_t> pcm)
{
    std::lock_guard lock(m_mutex);
    m_signal.set(std::move(pcm));
}

} // namespace norvelo
