// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/file_audio_backend.h"

#include <algorithm>
#include <chrono>

namespace norvelo {

namespace {
constexpr auto kBlockPeriod = std::chrono::milliseconds(120);
}

FileAudioBackend::FileAudioBackend(std::string inputPath, std::string outputPath)
    : m_inputPath(std::move(inputPath))
    , m_outputPath(std::move(outputPath))
{}

FileAudioBackend::~FileAudioBackend()
{
    close();
}

AudioStatus FileAudioBackend::openOutput()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_outputPath.empty())
            return Error{0, "no output file"};
        auto opened = m_writer.open(m_outputPath);
        if (!opened)
            return opened.error();
        m_outputOpen = true;
        m_queue.clear();
    }
    ensureClock();
    return AudioOk{};
}

AudioStatus FileAudioBackend::openInput(CaptureRing& ring)
{
    auto signal = readVoiceWav(m_inputPath);
    if (!signal)
        return signal.error();
    if (signal->empty())
        return Error{0, "input file " + m_inputPath + " holds no samples"};
    {
        std::lock_guard lock(m_mutex);
        m_signal.set(std::move(signal.value()));
        m_ring = &ring;
        m_inputOpen = true;
        m_inputRunning = false;
    }
    ensureClock();
    return AudioOk{};
}

AudioStatus FileAudioBackend::startInput()
{
    std::lock_guard lock(m_mutex);
    if (!m_inputOpen)
        return Error{0, "input not open"};
    m_inputRunning = true;
    return AudioOk{};
}

bool FileAudioBackend::writeBlock(std::span<const std::int16_t, kBlockSamples> block)
{
    std::lock_guard lock(m_mutex);
    return m_outputOpen && m_queue.push(block);
}

std::uint64_t FileAudioBackend::playedSamples()
{
    std::lock_guard lock(m_mutex);
    return m_queue.played();
}

void FileAudioBackend::resetOutput()
{
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

void FileAudioBackend::setVolume(std::uint32_t levelWord)
{
    std::lock_guard lock(m_mutex);
    m_volume = levelWord;
}

void FileAudioBackend::close()
{
    stopClock();
    std::lock_guard lock(m_mutex);
    m_writer.finish();
    m_outputOpen = false;
    m_inputOpen = false;
    m_inputRunning = false;
    m_ring = nullptr;
    m_queue.clear();
}

void FileAudioBackend::ensureClock()
{
    std::lock_guard lock(m_mutex);
    if (m_clock.joinable())
        return;
    m_stopClock = false;
    m_clock = std::thread([this] { clockLoop(); });
}

void FileAudioBackend::stopClock()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopClock = true;
    }
    m_wake.notify_all();
    if (m_clock.joinable())
        m_clock.join();
}

void FileAudioBackend::clockLoop()
{
    auto next = std::chrono::steady_clock::now() + kBlockPeriod;
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_until(lock, next, [this] { return m_stopClock; })) {
        next += kBlockPeriod;
        lock.unlock();
        tick();
        lock.lock();
    }
}

void FileAudioBackend::tick()
{
    PcmBlock captured{};
    CaptureRing* ring = nullptr;
    {
        std::lock_guard lock(m_mutex);
        if (m_outputOpen) {
            PcmBlock out{};
            m_queue.play(out, m_volume);
            m_writer.append(out);
        }
        if (m_inputRunning && m_ring && !m_signal.empty()) {
            m_signal.capture(captured);
            ring = m_ring;
        }
    }
    // Only this thread produces into the ring, so the push needs no lock of ours.
    if (ring)
        ring->push(captured);
}

} // namespace norvelo
