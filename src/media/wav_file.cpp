// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/wav_file.h"

#include "platform/data_folder.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace norvelo {

namespace {

// Turns WAV bytes into 16-bit samples and writes voice recordings, both through libsndfile.
// Reading from a path loads the file whole, then takes the route of in-memory bytes: they are
// wrapped as a virtual file, libsndfile opens it, and one decoder checks the format and gathers
// the samples. The voice readers do the same and then accept only 8000 Hz mono. Errors gain the
// path at the level that knows it. Writing stands apart: a handle lives from open() to finish(),
// and append() works only in between.
constexpr std::uint32_t kVoiceRate = 8000;
// Sounds and voice clips are seconds or minutes long; anything far larger is neither, and
// refusing it keeps a stray path from filling memory.
constexpr std::uintmax_t kMaxFileBytes = 64u * 1024 * 1024;
constexpr int kMaxSampleRate = 384000;
// Frames decoded at a time.
constexpr sf_count_t kReadFrames = 4096;

// unique_ptr skips its deleter when empty, so a failed open never reaches sf_close.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Code 0 because the complaint is about the content; no errno stands behind it.
Error wavError(const std::string& why)
{
    return Error{0, "not a playable WAV file: " + why};
}

// libsndfile's reason for the last failure on `file` (or on opening, when it is null).
std::string sndfileReason(SNDFILE* file)
{
    std::string why = sf_strerror(file);
    // Its texts end in a full stop and sometimes a newline; ours are embedded in sentences.
    while (!why.empty() && (why.back() == '.' || why.back() == '\n' || why.back() == ' '))
        why.pop_back();
    return why;
}

// The bytes of a file in memory, served to libsndfile as a read-only file.
struct MemoryFile {
    // A view only: the caller's bytes must outlive the SNDFILE that reads through this struct.
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;

    static MemoryFile& of(void* user) { return *static_cast<MemoryFile*>(user); }
    sf_count_t size() const { return static_cast<sf_count_t>(bytes.size()); }

    static sf_count_t length(void* user) { return of(user).size(); }
    static sf_count_t seek(sf_count_t offset, int whence, void* user)
    {
        MemoryFile& m = of(user);
        const sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? m.size() : 0;
        // Keeping the position within 0..size is what lets read() subtract without going negative.
        // With 100 bytes and position 90, a SEEK_CUR of 20 stops at 100.
        m.position = std::clamp<sf_count_t>(base + offset, 0, m.size());
        return m.position;
    }
    static sf_count_t read(void* out, sf_count_t count, void* user)
    {
        MemoryFile& m = of(user);
        // A request past the end is cut to what is left: at position 90 of 100, asking for 20
        // gives 10, and the next read gives 0, which means end of file.
        const sf_count_t n = std::clamp<sf_count_t>(count, 0, m.size() - m.position);
        if (n > 0)
            std::memcpy(out, m.bytes.data() + m.position, static_cast<std::size_t>(n));
        m.position += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* user) { return of(user).position; }
};

bool isWavContainer(int format)
{
    // The format word packs container and sample encoding together, so each is masked out before
    // comparing. libsndfile reports the extensible WAV header as a container type of its own.
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
}

bool isPlayableEncoding(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

// Float samples take full scale at +-1.0, the scale libsndfile gives 16-bit samples read as
// float, and louder ones are clipped rather than wrapped around into a crack. (libsndfile's own
// float-to-16-bit reading leaves them unscaled, or scales them to the file's peak, which would
// change how loud a sound plays.)
std::int16_t floatToSample(float v)
{
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(v))
        return 0;
    // Clamping comes before the cast because an out-of-range conversion is undefined too. 0.5
    // becomes 16384 and -1.0 becomes -32768, but 1.0 gives 32768, one too many, and ends at 32767.
    return static_cast<std::int16_t>(std::clamp(std::nearbyint(v * 32768.0f), -32768.0f, 32767.0f));
}

// Refuses unsuitable headers before reading a sample, then reads to the end in fixed-size pieces.
// The channel check also guarantees the non-zero multiplier that the buffer sizes below depend on.
Result<SoundClip> decode(SNDFILE* file, const SF_INFO& info)
{
    if (!isWavContainer(info.format))
        return wavError("not a RIFF WAVE file");
    if (!isPlayableEncoding(info.format))
        return wavError("samples of an encoding that is not played (only 8- and 16-bit PCM, "
                        "32-bit float, mu-law and A-law)");
    if (info.channels != 1 && info.channels != 2)
        return wavError(std::to_string(info.channels) + " channels");
    if (info.samplerate <= 0 || info.samplerate > kMaxSampleRate)
        return wavError("sample rate " + std::to_string(info.samplerate));
    SoundClip clip;
    clip.sampleRate = static_cast<std::uint32_t>(info.samplerate);
    clip.channels = static_cast<std::uint16_t>(info.channels);
    const bool isFloat = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    std::vector<float> floats;
    while (true) {
        const std::size_t at = clip.samples.size();
        const std::size_t chunk = static_cast<std::size_t>(kReadFrames) * clip.channels;
        // Grow by a full piece, decode into the new tail, then trim to what arrived. The pointer
        // into the buffer is taken after this resize, which may move the storage.
        clip.samples.resize(at + chunk);
        sf_count_t got = 0;
        if (isFloat) {
            floats.resize(chunk);
            got = sf_readf_float(file, floats.data(), kReadFrames);
            // A negative count would turn into a huge unsigned size, so it is treated as zero here
            // and in the trim below.
            const auto n = static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * clip.channels;
            std::transform(floats.begin(), floats.begin() + static_cast<std::ptrdiff_t>(n),
                           clip.samples.begin() + static_cast<std::ptrdiff_t>(at), floatToSample);
        } else {
            got = sf_readf_short(file, clip.samples.data() + at, kReadFrames);
        }
        // Counts are in frames, the buffer in samples: a last stereo read of 100 frames keeps 200
        // of the 8192 samples added.
        clip.samples.resize(at +
                            static_cast<std::size_t>(std::max<sf_count_t>(got, 0)) * clip.channels);
        // A short read ends the loop. A file of exactly 4096 frames therefore takes a second read,
        // which adds nothing.
        if (got < kReadFrames)
            break;
    }
    // A short read looks the same at the end of the data and on failure; only the handle's error
    // state tells them apart. On failure the samples already decoded are discarded.
    if (sf_error(file) != SF_ERR_NO_ERROR)
        return wavError(sndfileReason(file));
    if (clip.samples.empty())
        return wavError("no samples");
    return clip;
}

} // namespace

Result<SoundClip> parseSoundWav(std::span<const std::uint8_t> bytes)
{
    MemoryFile memory{bytes};
    SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                     &MemoryFile::tell};
    // libsndfile wants the format field zero when opening for reading, and fills the struct in
    // itself.
    SF_INFO info{};
    // Declared after `memory`, so the handle is closed before the object it reads from goes away.
    SndfilePtr file(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!file)
        return wavError(sndfileReason(nullptr));
    return decode(file.get(), info);
}

Result<SoundClip> readSoundWav(const std::string& path)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // file_size returns the largest possible value on failure, so `ec` has to be tested first. A
    // failure is passed over here and left for the read below to report.
    if (!ec && size > kMaxFileBytes)
        return Error{0, path + ": too large for a sound"};
    FileContents file = ReadWholeFile(path);
    // A missing file keeps its errno, so callers can tell it from the other failures, which carry
    // 0.
    if (file.status == ReadStatus::Missing)
        return Error{ENOENT, path + ": no such file"};
    if (file.status != ReadStatus::Ok)
        return Error{0, path + ": " + file.error};
    auto clip = parseSoundWav(file.bytes);
    if (!clip)
        return Error{0, path + ": " + clip.error().message};
    return clip;
}

Result<std::vector<std::int16_t>> voiceSamples(SoundClip clip)
{
    if (clip.sampleRate != kVoiceRate || clip.channels != 1)
        return Error{0, "not a voice recording: " + std::to_string(clip.sampleRate) + " Hz, " +
                            std::to_string(clip.channels) + " channels (8000 Hz mono wanted)"};
    // The explicit move is needed: a member of a parameter is not moved implicitly on return and
    // would be copied.
    return std::move(clip.samples);
}

Result<std::vector<std::int16_t>> readVoiceWav(const std::string& path)
{
    auto clip = readSoundWav(path);
    if (!clip)
        return clip.error();
    // Errors from readSoundWav() already name the path; those from voiceSamples() do not, so it is
    // added below.
    auto samples = voiceSamples(std::move(clip.value()));
    if (!samples)
        return Error{0, path + ": " + samples.error().message};
    return samples;
}

Result<std::vector<std::int16_t>> parseVoiceWav(std::span<const std::uint8_t> bytes)
{
    auto clip = parseSoundWav(bytes);
    if (!clip)
        return clip.error();
    return voiceSamples(std::move(clip.value()));
}

// Keeps libsndfile's types out of the header. It must be defined before the constructor and
// destructor, since unique_ptr needs the complete type to delete it.
struct WavWriter::File {
    SndfilePtr handle;
};

WavWriter::WavWriter() = default;

WavWriter::~WavWriter()
{
    finish();
}

bool WavWriter::isOpen() const
{
    return m_file != nullptr;
}

Result<bool> WavWriter::open(const std::string& path)
{
    // A recording still open is closed first, so if the new file can't be created the writer is
    // left closed.
    finish();
    SF_INFO info{};
    info.samplerate = kVoiceRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SndfilePtr handle(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!handle)
        return Error{sf_error(nullptr), "cannot create " + path + ": " + sndfileReason(nullptr)};
    // Without this the sizes in the header would be settled only when the handle is closed.
    sf_command(handle.get(), SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    m_file = std::make_unique<File>(File{std::move(handle)});
    return true;
}

bool WavWriter::append(std::span<const std::int16_t> samples)
{
    if (!m_file)
        return false;
    const auto n = static_cast<sf_count_t>(samples.size());
    // A partial write counts as failure; an empty span writes nothing and succeeds.
    return sf_write_short(m_file->handle.get(), samples.data(), n) == n;
}

void WavWriter::finish()
{
    // Destroying the handle closes the file. Calling this again, or with nothing open, does
    // nothing.
    m_file.reset();
}

bool writeVoiceWav(const std::string& path, std::span<const std::int16_t> samples)
{
    WavWriter w;
    if (!w.open(path))
        return false;
    const bool ok = w.append(samples);
    w.finish();
    return ok;
}

} // namespace norvelo
