// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/sound_player.h"

#include "media/portaudio_backend.h"
#include "platform/log.h"

#include <portaudio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

namespace norvelo {

namespace {

// Plays one sound clip at a time on the player's own thread, through PortAudio or through an
// output that only keeps the pace. play() and stop() change the pending clip under m_mutex and
// bump m_generation; run() takes the clip, opens the output, writes it chunk by chunk and gives up
// once the generation has moved on. End notices are called with the lock released. A clip that
// never started is reported by the caller that replaced it, one that was taken up by run().
constexpr const char* kTag = "sound";
// Frames handed to the output at a time: also how soon a stop or a new sound takes effect.
constexpr std::size_t kChunkFrames = 1024;

// Opens a new stream for each clip, but keeps the library initialized from the first successful
// start until the destructor.
class PortAudioSoundOutput final : public SoundOutput {
public:
    ~PortAudioSoundOutput() override
    {
        // Comes before the setup lock below, because close() takes that non-recursive mutex
        // itself, and before Pa_Terminate(), so that no stream is left open by then.
        close(false);
        if (m_library) {
            std::lock_guard setup(PortAudioSetupMutex());
            Pa_Terminate();
        }
    }

    AudioStatus open(std::uint32_t sampleRate, std::uint16_t channels) override
    {
        QuietSoundLibraries();
        std::lock_guard setup(PortAudioSetupMutex());
        if (!m_library) {
            const PaError err = Pa_Initialize();
            if (err != paNoError)
                return paError(err, "cannot start the sound system");
            // Set only after success: a failed start is tried again at the next open(), and
            // Pa_Terminate() is called only to match a Pa_Initialize() that worked.
            m_library = true;
        }
        if (Pa_GetDefaultOutputDevice() == paNoDevice)
            return paError(paDeviceUnavailable, "no speaker for sounds");
        // No input channels and no callback: without a callback PortAudio opens a blocking stream,
        // which Pa_WriteStream() in write() depends on.
        PaError err = Pa_OpenDefaultStream(&m_stream, 0, channels, paInt16, sampleRate,
                                           paFramesPerBufferUnspecified, nullptr, nullptr);
        if (err != paNoError) {
            // Null is how write() and close() know that there is no stream to use.
            m_stream = nullptr;
            return paError(err, "cannot open the speaker for sounds");
        }
        err = Pa_StartStream(m_stream);
        if (err != paNoError) {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            return paError(err, "cannot start the speaker for sounds");
        }
        m_channels = channels;
        return AudioOk{};
    }

    bool write(std::span<const std::int16_t> samples) override
    {
        if (!m_stream)
            return false;
        // PortAudio counts frames, not samples: 2048 interleaved samples on 2 channels are 1024
        // frames.
        const PaError err = Pa_WriteStream(m_stream, samples.data(), samples.size() / m_channels);
        // An underflow only means a gap was heard; the stream goes on.
        if (err != paNoError && err != paOutputUnderflowed) {
            Log(LogLevel::Error, kTag, paError(err, "sound playing failed").message);
            return false;
        }
        return true;
    }

    void close(bool drain) override
    {
        if (!m_stream)
            return;
        if (drain)
            Pa_StopStream(m_stream);
        else
            Pa_AbortStream(m_stream);
        std::lock_guard setup(PortAudioSetupMutex());
        Pa_CloseStream(m_stream);
        m_stream = nullptr;
    }

private:
    bool m_library = false;
    PaStream* m_stream = nullptr;
    std::uint16_t m_channels = 1;
};

class NullSoundOutput final : public SoundOutput {
public:
    AudioStatus open(std::uint32_t sampleRate, std::uint16_t channels) override
    {
        m_rate = sampleRate;
        m_channels = channels;
        return AudioOk{};
    }
    bool write(std::span<const std::int16_t> samples) override
    {
        // Paced like a device, so that a looped sound does not spin.
        const auto frames = samples.size() / m_channels;
        // 1024 frames at 8000 Hz sleep for 1024 * 1000000 / 8000 = 128000 microseconds, that is
        // 128 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(frames * 1'000'000 / m_rate));
        return true;
    }
    void close(bool) override {}

private:
    std::uint32_t m_rate = 8000;
    std::uint16_t m_channels = 1;
};

} // namespace

std::unique_ptr<SoundOutput> makePortAudioSoundOutput()
{
    return std::make_unique<PortAudioSoundOutput>();
}

std::unique_ptr<SoundOutput> makeNullSoundOutput()
{
    return std::make_unique<NullSoundOutput>();
}

std::unique_ptr<SoundOutput> soundOutputFor(std::string_view audioSpec)
{
    if (audioSpec.empty() || audioSpec == "portaudio")
        return makePortAudioSoundOutput();
    return makeNullSoundOutput();
}

// The thread starts in the initializer list, which works because m_thread is the last member
// declared: the mutex, the condition variable and the flags that run() uses exist by then.
SoundPlayer::SoundPlayer(std::unique_ptr<SoundOutput> output)
    : m_output(std::move(output))
    , m_thread([this] { run(); })
{}

SoundPlayer::~SoundPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Makes a clip that is playing end at its next chunk; m_quit alone is looked at only
        // between clips, so a looped sound would keep join() waiting forever.
        ++m_generation;
    }
    m_wake.notify_all();
    m_thread.join();
}

AudioStatus SoundPlayer::play(const std::string& path, bool loop, SoundEndNotice onEnd)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing file may set `ec` as well, so it is let through here and gets its own message
    // below.
    if (ec && status.type() != std::filesystem::file_type::not_found)
        return Error{ec.value(), path + ": " + ec.message()};
    if (status.type() == std::filesystem::file_type::not_found)
        return Error{ENOENT, path + ": no such file"};
    if (status.type() != std::filesystem::file_type::regular)
        return Error{EINVAL, path + ": not a sound file"};
    // Read on the caller's thread before any player state changes, so a bad file leaves the
    // current sound alone.
    auto clip = readSoundWav(path);
    if (!clip)
        return clip.error();
    play(std::move(clip.value()), loop, std::move(onEnd));
    return AudioOk{};
}

void SoundPlayer::play(SoundClip clip, bool loop, SoundEndNotice onEnd)
{
    auto shared = std::make_shared<const SoundClip>(std::move(clip));
    SoundEndNotice replaced;
    {
        std::lock_guard lock(m_mutex);
        // A clip still pending was never taken by run(), so its notice has to be given here. The
        // notice of a clip already playing is held by run(), which sees the new generation and
        // reports the cut itself.
        if (m_pending)
            replaced = std::move(m_pendingEnd);
        m_pending = std::move(shared);
        m_pendingLoop = loop;
        m_pendingEnd = std::move(onEnd);
        ++m_generation;
    }
    m_wake.notify_all();
    // Called after unlocking, because the notice may call play() or stop(), which lock the same
    // mutex.
    if (replaced)
        replaced(SoundEnd{SoundEnd::How::CutOff, {}});
}

void SoundPlayer::stop()
{
    SoundEndNotice replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_pending)
            replaced = std::move(m_pendingEnd);
        m_pending.reset();
        // A moved-from std::function is in an unspecified state, so it is emptied explicitly.
        m_pendingEnd = nullptr;
        ++m_generation;
    }
    m_wake.notify_all();
    if (replaced)
        replaced(SoundEnd{SoundEnd::How::CutOff, {}});
}

bool SoundPlayer::busy() const
{
    std::lock_guard lock(m_mutex);
    // run() empties m_pending and sets m_playing under one lock, so a sound never looks idle
    // between being queued and being played.
    return m_pending || m_playing;
}

void SoundPlayer::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit)
            return;
        const std::shared_ptr<const SoundClip> clip = std::move(m_pending);
        m_pending.reset();
        const bool loop = m_pendingLoop;
        const SoundEndNotice onEnd = std::move(m_pendingEnd);
        m_pendingEnd = nullptr;
        // Copied under the same lock that took the clip, so a play() or stop() from here on makes
        // the numbers differ.
        const std::uint64_t generation = m_generation;
        m_playing = true;
        lock.unlock();

        bool finished = false;
        // Stays CutOff when the loop below leaves because of a newer generation; the other ways
        // out overwrite it.
        SoundEnd end{SoundEnd::How::CutOff, {}};
        if (auto opened = m_output->open(clip->sampleRate, clip->channels); !opened) {
            Log(LogLevel::Error, kTag, opened.error().message);
            end = SoundEnd{SoundEnd::How::Failed, opened.error().message};
        } else {
            const std::size_t total = clip->frames();
            std::size_t frame = 0;
            while (true) {
                {
                    std::lock_guard check(m_mutex);
                    if (m_generation != generation)
                        break;
                }
                // The last chunk may be shorter: a clip of 2500 frames goes out as 1024, 1024 and
                // 452.
                const std::size_t n = std::min(kChunkFrames, total - frame);
                if (!m_output->write(std::span(clip->samples)
                                         .subspan(frame * clip->channels, n * clip->channels))) {
                    end = SoundEnd{SoundEnd::How::Failed, "sound playing failed"};
                    break;
                }
                frame += n;
                if (frame == total) {
                    if (!loop) {
                        finished = true;
                        break;
                    }
                    frame = 0;
                }
            }
            // Drains only a clip that was written to its end; after a cut or a failure, what is
            // still queued is dropped.
            m_output->close(finished);
            if (finished)
                end.how = SoundEnd::How::PlayedOut;
        }

        // Told without the lock, so that the notice may start or stop a sound, and while the
        // player still counts as busy, so that whoever sees it idle has been told.
        if (onEnd)
            onEnd(end);
        lock.lock();
        m_playing = false;
    }
}

} // namespace norvelo
