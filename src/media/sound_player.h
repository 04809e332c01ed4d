// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Notification sounds (ringing, call ended, a message arrived): one WAV file at a time, once
// or looped, played by a thread of the player's own so that callers never wait on the sound
// card. Independent of the voice path's fixed 8 kHz format.

#include "media/audio_backend.h"
#include "media/wav_file.h"
#include "platform/result.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace norvelo {

// Where the player's samples go. Used by the player's thread only.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual AudioStatus open(std::uint32_t sampleRate, std::uint16_t channels) = 0;
    // Plays interleaved samples (whole frames), returning once they are queued; it may block
    // for about as long as they take to play. False when the device failed.
    virtual bool write(std::span<const std::int16_t> samples) = 0;
    // `drain`: let what is queued finish playing; otherwise cut it off.
    virtual void close(bool drain) = 0;
};

// The default output device through PortAudio, opened at each clip's rate and channel count.
std::unique_ptr<SoundOutput> makePortAudioSoundOutput();
// Discards the samples at the pace they would have played.
std::unique_ptr<SoundOutput> makeNullSoundOutput();
// The output that goes with a NORVELO_AUDIO value: PortAudio for "portaudio" (or empty),
// the null output for "null" and "file:IN,OUT".
std::unique_ptr<SoundOutput> soundOutputFor(std::string_view audioSpec);

// How a sound that was started has ended.
struct SoundEnd {
    enum class How { PlayedOut, CutOff, Failed };
    How how = How::PlayedOut;
    std::string error; // Failed: why the output could not play it
};
// Told once of the end of the sound it was given with, on the player's thread (or on the
// caller's, for a sound that another one replaced before it started).
using SoundEndNotice = std::function<void(const SoundEnd&)>;

class SoundPlayer {
public:
    explicit SoundPlayer(std::unique_ptr<SoundOutput> output);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Reads the file and starts it, cutting off whatever was playing. A file that cannot be
    // read, or that is not a regular file (a pipe or a device would never end), is an error
    // and leaves the current sound playing; `onEnd` is then not called. Any thread.
    AudioStatus play(const std::string& path, bool loop, SoundEndNotice onEnd = {});
    void play(SoundClip clip, bool loop, SoundEndNotice onEnd = {});
    // Stops the current sound (a no-op when none plays). Any thread.
    void stop();
    // Whether a sound is queued or playing.
    bool busy() const;

private:
    void run();

    std::unique_ptr<SoundOutput> m_output;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<const SoundClip> m_pending;
    bool m_pendingLoop = false;
    SoundEndNotice m_pendingEnd;
    bool m_playing = false;
    bool m_quit = false;
    std::uint64_t m_generation = 0; // bumped by every play and stop
    std::thread m_thread;
};

} // namespace norvelo
