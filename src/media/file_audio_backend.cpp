// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/file_audio_backend.h"

#include <chrono>

namespace norvelo {

namespace {
// Stands in for a sound card with two WAV files, one read as the microphone and one written as the
// speaker. The first successful open starts a single clock thread, which both directions share and
// which calls advanceClock() once per period. The private overrides open, fill and finish the
// files.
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
    auto opened = SimulatedAudioBackend::openOutput();
    if (opened)
        ensureClock();
    return opened;
}

AudioStatus FileAudioBackend::openInput(CaptureRing& ring)
{
    auto opened = SimulatedAudioBackend::openInput(ring);
    if (opened)
        ensureClock();
    return opened;
}

void FileAudioBackend::close()
{
    // The clock thread is joined first, so no tick can run while the base class closes.
    stopClock();
    SimulatedAudioBackend::close();
}

AudioStatus FileAudioBackend::outputOpening()
{
    if (m_outputPath.empty())
        return Error{0, "no output file"};
    auto opened = m_writer.open(m_outputPath);
    if (!opened)
        return opened.error();
    return AudioOk{};
}

AudioStatus FileAudioBackend::inputOpening()
{
    auto signal = readVoiceWav(m_inputPath);
    if (!signal)
        return signal.error();
    if (signal->empty())
        return Error{0, "input file " + m_inputPath + " holds no samples"};
    setInputSignal(std::move(signal.value()));
    return AudioOk{};
}

void FileAudioBackend::outputPlayed(std::span<const std::int16_t> samples)
{
    m_writer.append(samples);
}

void FileAudioBackend::closing()
{
    m_writer.finish();
}

void FileAudioBackend::ensureClock()
{
    std::lock_guard lock(m_clockMutex);
    // A second open finds the thread running; another one would move the clock at double speed.
    if (m_clock.joinable())
        return;
    m_stopClock = false;
    m_clock = std::thread([this] { clockLoop(); });
}

void FileAudioBackend::stopClock()
{
    {
        // Set under the mutex so that the clock thread cannot miss it between its check and its
        // wait. The join comes after the unlock, because clockLoop() needs the mutex to finish.
        std::lock_guard lock(m_clockMutex);
        m_stopClock = true;
    }
    m_wake.notify_all();
    if (m_clock.joinable())
        m_clock.join();
}

void FileAudioBackend::clockLoop()
{
    auto next = std::chrono::steady_clock::now() + kBlockPeriod;
    std::unique_lock lock(m_clockMutex);
    while (!m_wake.wait_until(lock, next, [this] { return m_stopClock; })) {
        // Counted from the last deadline, not from now, so the time a tick takes does not add up
        // to drift.
        next += kBlockPeriod;
        lock.unlock();
        advanceClock(kBlockSamples);
        lock.lock();
    }
}

} // namespace norvelo
