// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/null_audio_backend.h"

#include <algorithm>

namespace norvelo {

AudioStatus NullAudioBackend::openOutput()
{
    std::lock_guard lock(m_mutex);
    if (m_failOutput)
        return Error{0, "no output device"};
    m_outputOpen = true;
    m_queue.clear();
    return AudioOk{};
}

AudioStatus NullAudioBackend::openInput(CaptureRing& ring)
{
    std::lock_guard lock(m_mutex);
    if (m_failInput)
        return Error{0, "no input device"};
    m_inputOpen = true;
    m_inputRunning = false;
    m_ring = &ring;
    return AudioOk{};
}

AudioStatus NullAudioBackend::startInput()
{
    std::lock_guard lock(m_mutex);
    if (!m_inputOpen)
        return Error{0, "input not open"};
    m_inputRunning = true;
    return AudioOk{};
}

bool NullAudioBackend::writeBlock(std::span<const std::int16_t, kBlockSamples> block)
{
    std::lock_guard lock(m_mutex);
    return m_outputOpen && m_queue.push(block);
}

std::uint64_t NullAudioBackend::playedSamples()
{
    std::lock_guard lock(m_mutex);
    return m_queue.played();
}

void NullAudioBackend::resetOutput()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void NullAudioBackend::setVolume(std::uint32_t levelWord)
{
    std::lock_guard lock(m_mutex);
    m_volume = levelWord;
}

void NullAudioBackend::close()
{
    std::lock_guard lock(m_mutex);
    m_outputOpen = false;
    m_inputOpen = false;
    m_inputRunning = false;
    m_ring = nullptr;
    m_queue.clear();
}

void NullAudioBackend::setFailOutputOpen(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failOutput = fail;
}

void NullAudioBackend::setFailInputOpen(bool fail)
{
    std::lock_guard lock(m_mutex);
    m_failInput = fail;
}

void NullAudioBackend::setInputSignal(std::vector<std::int16_t> pcm)
{
    std::lock_guard lock(m_mutex);
    m_signal.set(std::move(pcm));
}

void NullAudioBackend::advance(unsigned ms)
{
    std::lock_guard lock(m_mutex);
    const std::size_t samples = static_cast<std::size_t>(ms) * 8;
    if (m_outputOpen) {
        const auto from = m_output.size();
        m_output.resize(from + samples);
        m_queue.play(std::span(m_output).subspan(from), m_volume);
    }
    if (m_inputRunning && m_ring) {
        std::vector<std::int16_t> captured(samples);
        m_signal.capture(captured);
        m_ring->push(captured);
    }
}

std::vector<std::int16_t> NullAudioBackend::takePlayed()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_output, {});
}

bool NullAudioBackend::isOutputOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_outputOpen;
}

bool NullAudioBackend::isInputOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_inputOpen;
}

std::size_t NullAudioBackend::queuedBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.queuedBlocks();
}

std::uint32_t NullAudioBackend::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

} // namespace norvelo
