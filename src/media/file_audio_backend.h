// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An audio backend on files, for tests with several processes or several engines: the input
// is a voice-format WAV file played in a loop, the output is written to a WAV file, both paced
// in real time one 120 ms block at a time. Silence played while nothing is queued is written
// too, so the output file keeps the timeline.

#include "media/audio_backend.h"
#include "media/simulated_audio.h"
#include "media/wav_file.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvelo {

class FileAudioBackend final : public AudioBackend {
public:
    FileAudioBackend(std::string inputPath, std::string outputPath);
    ~FileAudioBackend() override;

    AudioStatus openOutput() override;
    AudioStatus openInput(CaptureRing& ring) override;
    AudioStatus startInput() override;
    bool writeBlock(std::span<const std::int16_t, kBlockSamples> block) override;
    std::uint64_t playedSamples() override;
    void resetOutput() override;
    void setVolume(std::uint32_t levelWord) override;
    void close() override;

    const std::string& inputPath() const { return m_inputPath; }
    const std::string& outputPath() const { return m_outputPath; }

private:
    void ensureClock();
    void stopClock();
    void clockLoop();
    void tick();

    const std::string m_inputPath;
    const std::string m_outputPath;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_clock;
    bool m_stopClock = false;

    bool m_outputOpen = false;
    bool m_inputOpen = false;
    bool m_inputRunning = false;
    CaptureRing* m_ring = nullptr;
    LoopedSignal m_signal;
    SimulatedOutput m_queue;
    std::uint32_t m_volume = 0xFFFFFFFFu;
    WavWriter m_writer;
};

} // namespace norvelo
