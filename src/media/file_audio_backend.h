// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An audio backend on files, for tests with several processes or several engines: the input
// is a voice-format WAV file played in a loop, the output is written to a WAV file, both paced
// in real time one 120 ms block at a time. Silence played while nothing is queued is written
// too, so the output file keeps the timeline.

#include "media/simulated_audio.h"
#include "media/wav_file.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace norvelo {

class FileAudioBackend final : public SimulatedAudioBackend {
public:
    FileAudioBackend(std::string inputPath, std::string outputPath);
    ~FileAudioBackend() override;

    AudioStatus openOutput() override;
    AudioStatus openInput(CaptureRing& ring) override;
    void close() override;

    const std::string& inputPath() const { return m_inputPath; }
    const std::string& outputPath() const { return m_outputPath; }

private:
    AudioStatus outputOpening() override;
    AudioStatus inputOpening() override;
    void outputPlayed(std::span<const std::int16_t> samples) override;
    void closing() override;

    void ensureClock();
    void stopClock();
    void clockLoop();

    const std::string m_inputPath;
    const std::string m_outputPath;
    WavWriter m_writer; // guarded by m_mutex

    // The real-time clock that moves the simulated one on.
    std::mutex m_clockMutex;
    std::condition_variable m_wake;
    std::thread m_clock;
    bool m_stopClock = false;
};

} // namespace norvelo
