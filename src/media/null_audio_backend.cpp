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
    m_headOffset = 0;
    m_played = 0;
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
    if (!m_outputOpen || m_queue.size() >= kOutputQueueBlocks)
        return false;
    PcmBlock& b = m_queue.emplace_back();
    std::copy(block.begin(), block.end(), b.begin());
    return true;
}

std::uint64_t NullAudioBackend::playedSamples()
{
    std::lock_guard lock(m_mutex);
    return m_played;
}

void NullAudioBackend::resetOutput()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
    m_headOffset = 0;
    m_played = 0;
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
    m_headOffset = 0;
    m_played = 0;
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
    m_signal = std::move(pcm);
    m_signalPos = 0;
}

void NullAudioBackend::advance(unsigned ms)
{
    std::lock_guard lock(m_mutex);
    const std::size_t samples = static_cast<std::size_t>(ms) * 8;
    if (m_outputOpen) {
        const std::uint16_t gain = gainOf(m_volume);
        std::size_t left = samples;
        while (left > 0) {
            if (m_queue.empty()) {
                m_output.insert(m_output.end(), left, std::int16_t{0});
                break;
            }
            PcmBlock& front = m_queue.front();
            const std::size_t take = std::min(left, kBlockSamples - m_headOffset);
            const auto from = m_output.size();
            m_output.insert(m_output.end(), front.begin() + static_cast<long>(m_headOffset),
                            front.begin() + static_cast<long>(m_headOffset + take));
            applyGain(std::span(m_output).subspan(from), gain);
            m_headOffset += take;
            m_played += take;
            left -= take;
            if (m_headOffset == kBlockSamples) {
                m_queue.pop_front();
                m_headOffset = 0;
            }
        }
    }
    if (m_inputRunning && m_ring) {
        std::vector<std::int16_t> captured(samples, 0);
        if (!m_signal.empty()) {
            for (auto& s : captured) {
                s = m_signal[m_signalPos];
                m_signalPos = (m_signalPos + 1) % m_signal.size();
            }
        }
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
    return m_queue.size();
}

std::uint32_t NullAudioBackend::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

} // namespace norvelo
