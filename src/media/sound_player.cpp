// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/sound_player.h"

#include "media/portaudio_backend.h"
#include "platform/data_folder.h"
#include "platform/log.h"

#include <portaudio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

namespace norvelo {

namespace {

constexpr const char* kTag = "sound";
// Notification sounds are seconds long; anything far larger is not one.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024 * 1024;
constexpr std::uint32_t kMaxSampleRate = 384000;
// Frames handed to the output at a time: also how soon a stop or a new sound takes effect.
constexpr std::size_t kChunkFrames = 1024;

std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool isId(const std::uint8_t* p, const char (&id)[5])
{
    return std::equal(p, p + 4, id);
}

Error wavError(std::string why)
{
    return Error{0, "not a playable WAV file: " + why};
}

class PortAudioSoundOutput final : public SoundOutput {
public:
    ~PortAudioSoundOutput() override
    {
        close(false);
        if (m_library) {
            std::lock_guard setup(PortAudioSetupMutex());
            Pa_Terminate();
        }
    }

    AudioStatus open(std::uint32_t sampleRate, std::uint16_t channels) override
    {
        std::lock_guard setup(PortAudioSetupMutex());
        if (!m_library) {
            const PaError err = Pa_Initialize();
            if (err != paNoError)
                return paError(err, "cannot start the sound system");
            m_library = true;
        }
        if (Pa_GetDefaultOutputDevice() == paNoDevice)
            return paError(paDeviceUnavailable, "no speaker for sounds");
        PaError err = Pa_OpenDefaultStream(&m_stream, 0, channels, paInt16, sampleRate,
                                           paFramesPerBufferUnspecified, nullptr, nullptr);
        if (err != paNoError) {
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
        std::this_thread::sleep_for(std::chrono::microseconds(frames * 1'000'000 / m_rate));
        return true;
    }
    void close(bool) override {}

private:
    std::uint32_t m_rate = 8000;
    std::uint16_t m_channels = 1;
};

} // namespace

Result<SoundClip> parseSoundWav(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 12 || !isId(bytes.data(), "RIFF") || !isId(bytes.data() + 8, "WAVE"))
        return wavError("no RIFF WAVE header");
    SoundClip clip;
    bool haveFormat = false;
    std::size_t pos = 12;
    while (true) {
        if (bytes.size() - pos < 8)
            return wavError(haveFormat ? "no data chunk" : "no fmt chunk");
        const std::uint8_t* header = bytes.data() + pos;
        const std::uint64_t size = le32(header + 4);
        pos += 8;
        if (size > bytes.size() - pos)
            return wavError("a chunk runs past the end of the file");
        const std::uint8_t* body = bytes.data() + pos;
        if (isId(header, "fmt ")) {
            if (size < 16)
                return wavError("the fmt chunk is too short");
            const std::uint16_t format = le16(body);
            clip.channels = le16(body + 2);
            clip.sampleRate = le32(body + 4);
            const std::uint16_t blockAlign = le16(body + 12);
            const std::uint16_t bits = le16(body + 14);
            if (format != 1)
                return wavError("not uncompressed PCM (format " + std::to_string(format) + ")");
            if (bits != 16)
                return wavError(std::to_string(bits) + "-bit samples, only 16-bit are played");
            if (clip.channels != 1 && clip.channels != 2)
                return wavError(std::to_string(clip.channels) + " channels");
            if (clip.sampleRate == 0 || clip.sampleRate > kMaxSampleRate)
                return wavError("sample rate " + std::to_string(clip.sampleRate));
            if (blockAlign != clip.channels * 2)
                return wavError("inconsistent block alignment");
            haveFormat = true;
        } else if (isId(header, "data")) {
            if (!haveFormat)
                return wavError("the data chunk comes before the fmt chunk");
            // A trailing partial frame is dropped.
            const std::size_t frameBytes = clip.channels * 2u;
            const std::size_t frames = static_cast<std::size_t>(size) / frameBytes;
            if (frames == 0)
                return wavError("no samples");
            clip.samples.resize(frames * clip.channels);
            for (std::size_t i = 0; i < clip.samples.size(); ++i)
                clip.samples[i] = static_cast<std::int16_t>(le16(body + 2 * i));
            return clip;
        }
        // Chunks are padded to an even length.
        pos += static_cast<std::size_t>(size);
        if (size % 2 && pos < bytes.size())
            ++pos;
    }
}

Result<SoundClip> readSoundWav(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxFileBytes)
        return Error{0, path + ": too large for a sound"};
    FileContents file = ReadWholeFile(path);
    if (file.status == ReadStatus::Missing)
        return Error{ENOENT, path + ": no such file"};
    if (file.status != ReadStatus::Ok)
        return Error{0, path + ": " + file.error};
    auto clip = parseSoundWav(file.bytes);
    if (!clip)
        return Error{0, path + ": " + clip.error().message};
    return clip;
}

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

SoundPlayer::SoundPlayer(std::unique_ptr<SoundOutput> output)
    : m_output(std::move(output))
    , m_thread([this] { run(); })
{}

SoundPlayer::~SoundPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        ++m_generation;
    }
    m_wake.notify_all();
    m_thread.join();
}

AudioStatus SoundPlayer::play(const std::string& path, bool loop)
{
    auto clip = readSoundWav(path);
    if (!clip)
        return clip.error();
    play(std::move(clip.value()), loop);
    return AudioOk{};
}

void SoundPlayer::play(SoundClip clip, bool loop)
{
    auto shared = std::make_shared<const SoundClip>(std::move(clip));
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(shared);
        m_pendingLoop = loop;
        ++m_generation;
    }
    m_wake.notify_all();
}

void SoundPlayer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.reset();
        ++m_generation;
    }
    m_wake.notify_all();
}

bool SoundPlayer::busy() const
{
    std::lock_guard lock(m_mutex);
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
        const std::uint64_t generation = m_generation;
        m_playing = true;
        lock.unlock();

        bool finished = false;
        if (auto opened = m_output->open(clip->sampleRate, clip->channels); !opened) {
            Log(LogLevel::Error, kTag, opened.error().message);
        } else {
            const std::size_t total = clip->frames();
            std::size_t frame = 0;
            while (true) {
                {
                    std::lock_guard check(m_mutex);
                    if (m_generation != generation)
                        break;
                }
                const std::size_t n = std::min(kChunkFrames, total - frame);
                if (!m_output->write(std::span(clip->samples)
                                         .subspan(frame * clip->channels, n * clip->channels)))
                    break;
                frame += n;
                if (frame == total) {
                    if (!loop) {
                        finished = true;
                        break;
                    }
                    frame = 0;
                }
            }
            m_output->close(finished);
        }

        lock.lock();
        m_playing = false;
    }
}

} // namespace norvelo
