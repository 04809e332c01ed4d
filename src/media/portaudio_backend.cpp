// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/portaudio_backend.h"

#include <alsa/asoundlib.h>
#include <portaudio.h>

#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace norvelo {

// Every PortAudio failure becomes one of our errors here and nowhere else.
Error paError(PaError code, const char* what)
{
    std::string message = what;
    message += ": ";
    message += Pa_GetErrorText(code);
    // PortAudio's own text for this code is generic; the cause is in the host API's message, which
    // is added in brackets.
    if (code == paUnanticipatedHostError) {
        const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
        if (host && host->errorText) {
            message += " (";
            message += host->errorText;
            message += ")";
        }
    }
    return Error{code, std::move(message)};
}

namespace {

constexpr double kSampleRate = 8000.0;

PaStream* stream(void* s)
{
    return static_cast<PaStream*>(s);
}

int outputCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* self)
{
    static_cast<PortAudioBackend*>(self)->renderOutput(static_cast<std::int16_t*>(output), frames);
    // Returned even when nothing was queued, so the stream runs on through gaps and later blocks
    // play without a restart.
    return paContinue;
}

int inputCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                  PaStreamCallbackFlags, void* self)
{
    if (input)
        static_cast<PortAudioBackend*>(self)->captureInput(static_cast<const std::int16_t*>(input),
                                                           frames);
    return paContinue;
}

void closeStream(void*& s)
{
    if (!s)
        return;
    // Aborting discards pending buffers and ends the callbacks, so the stream is idle when it is
    // closed. Only the close needs the setup mutex.
    Pa_AbortStream(stream(s));
    std::lock_guard setup(PortAudioSetupMutex());
    Pa_CloseStream(stream(s));
    s = nullptr;
}

} // namespace

namespace {

void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void quietJack(const char*) {}

} // namespace

void QuietSoundLibraries()
{
    static std::once_flag once;
    // The handlers apply to the whole process, so one installation serves every backend.
    std::call_once(once, [] {
        snd_lib_error_set_handler(quietAlsa);
        // JACK comes in with PortAudio when PortAudio was built with it; it is looked up, not
        // linked, as it may be missing.
        using SetPrinter = void (*)(void (*)(const char*));
        for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
            if (void* f = dlsym(RTLD_DEFAULT, name))
                reinterpret_cast<SetPrinter>(f)(quietJack);
    });
}

bool PortAudioHasOutputDevice()
{
    QuietSoundLibraries();
    std::lock_guard setup(PortAudioSetupMutex());
    if (Pa_Initialize() != paNoError)
        return false;
    const bool found = Pa_GetDefaultOutputDevice() != paNoDevice;
    // PortAudio counts initialisations. This undoes only the one above, so a backend that is
    // already open keeps the library running.
    Pa_Terminate();
    return found;
}

std::mutex& PortAudioSetupMutex()
{
    // One mutex for the whole process, because PortAudio's setup calls are not thread-safe across
    // backends. It is built on first use.
    static std::mutex mutex;
    return mutex;
}

PortAudioBackend::~PortAudioBackend()
{
    close();
}

// Takes one library reference per backend, whichever direction opens first, and close() gives it
// back. It locks the setup mutex itself, so a caller must not hold that mutex yet; both open
// methods lock it only afterwards.
AudioStatus PortAudioBackend::ensureLibrary()
{
    if (m_library)
        return AudioOk{};
    QuietSoundLibraries();
    std::lock_guard setup(PortAudioSetupMutex());
    const PaError err = Pa_Initialize();
    if (err != paNoError)
        return paError(err, "cannot start the sound system");
    m_library = true;
    return AudioOk{};
}

AudioStatus PortAudioBackend::openOutput()
{
    std::lock_guard lock(m_mutex);
    if (m_output)
        return AudioOk{};
    if (auto ok = ensureLibrary(); !ok)
        return ok;
    // No stream runs yet, so the fields that the callback normally advances can be reset here.
    m_head = 0;
    m_tail = 0;
    m_frontOffset = 0;
    m_played = 0;
    PaStream* s = nullptr;
    std::lock_guard setup(PortAudioSetupMutex());
    PaError err =
        Pa_OpenDefaultStream(&s, 0, 1, paInt16, kSampleRate, kBlockSamples, outputCallback, this);
    if (err != paNoError)
        return paError(err, "cannot open the speaker");
    err = Pa_StartStream(s);
    if (err != paNoError) {
        Pa_CloseStream(s);
        return paError(err, "cannot start the speaker");
    }
    // Set only after the start succeeded; until then writeBlock() refuses blocks.
    m_output = s;
    return AudioOk{};
}

AudioStatus PortAudioBackend::openInput(CaptureRing& ring)
{
    std::lock_guard lock(m_mutex);
    if (m_input)
        return AudioOk{};
    if (auto ok = ensureLibrary(); !ok)
        return ok;
    // Set before the stream exists, since the callback reads it without a lock.
    m_ring = &ring;
    PaStream* s = nullptr;
    std::lock_guard setup(PortAudioSetupMutex());
    const PaError err =
        Pa_OpenDefaultStream(&s, 1, 0, paInt16, kSampleRate, kBlockSamples, inputCallback, this);
    if (err != paNoError) {
        m_ring = nullptr;
        return paError(err, "cannot open the microphone");
    }
    // The stream is open but silent until startInput().
    m_input = s;
    return AudioOk{};
}

AudioStatus PortAudioBackend::startInput()
{
    std::lock_guard lock(m_mutex);
    if (!m_input)
        return Error{0, "the microphone is not open"};
    const PaError err = Pa_StartStream(stream(m_input));
    if (err != paNoError)
        return paError(err, "cannot start the microphone");
    return AudioOk{};
}

bool PortAudioBackend::writeBlock(std::span<const std::int16_t, kBlockSamples> block)
{
    std::lock_guard lock(m_mutex);
    if (!m_output)
        return false;
    const std::size_t head = m_head.load(std::memory_order_relaxed);
    // Head and tail only count up while the stream runs, and the modulo picks the slot. With head
    // 18 and tail 15, three blocks are queued. A full queue refuses the block at once instead of
    // waiting, so the caller has to offer it again.
    if (head - m_tail.load(std::memory_order_acquire) >= kOutputQueueBlocks)
        return false;
    std::copy(block.begin(), block.end(), m_queue[head % kOutputQueueBlocks].begin());
    // The release store makes the copied samples visible to the callback, which loads the head
    // with acquire. m_mutex keeps writers apart; the callback never takes it.
    m_head.store(head + 1, std::memory_order_release);
    return true;
}

std::uint64_t PortAudioBackend::playedSamples()
{
    return m_played.load();
}

void PortAudioBackend::resetOutput()
{
    std::lock_guard lock(m_mutex);
    if (!m_output) {
        m_played = 0;
        return;
    }
    // Stopping the stream guarantees that the callback is not running while the queue is
    // emptied; a reset is rare (a pause or a seek of the player), so the cost is fine.
    Pa_AbortStream(stream(m_output));
    // Moving the tail up to the head drops all queued blocks, and clearing the offset forgets a
    // half-played one.
    m_tail.store(m_head.load());
    m_frontOffset = 0;
    m_played = 0;
    Pa_StartStream(stream(m_output));
}

void PortAudioBackend::setVolume(std::uint32_t levelWord)
{
    // Applied while rendering, so a change also reaches blocks that are already queued.
    m_gain = gainOf(levelWord);
}

void PortAudioBackend::close()
{
    std::lock_guard lock(m_mutex);
    // Both streams go first, because their callbacks use the ring and the queue indices without a
    // lock.
    closeStream(m_input);
    closeStream(m_output);
    m_ring = nullptr;
    m_head = 0;
    m_tail = 0;
    m_frontOffset = 0;
    m_played = 0;
    if (m_library) {
        std::lock_guard setup(PortAudioSetupMutex());
        Pa_Terminate();
        m_library = false;
    }
}

void PortAudioBackend::renderOutput(std::int16_t* out, unsigned long frames)
{
    // Read once, so one callback's samples all get the same gain.
    const std::uint16_t gain = m_gain.load(std::memory_order_relaxed);
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) {
            // Nothing queued: silence, and the played count stands still.
            std::fill(out + done, out + frames, std::int16_t{0});
            return;
        }
        const PcmBlock& block = m_queue[tail % kOutputQueueBlocks];
        // Limited by the room left in the output and by the rest of the front block. With 960
        // frames wanted and an offset of 600, the first pass takes 360 samples and the second
        // takes 600 from the next block, if one is queued.
        const std::size_t take =
            std::min<std::size_t>(frames - done, kBlockSamples - m_frontOffset);
        std::copy_n(block.begin() + static_cast<long>(m_frontOffset), take, out + done);
        applyGain(std::span(out + done, take), gain);
        m_frontOffset += take;
        done += take;
        m_played.fetch_add(take, std::memory_order_relaxed);
        if (m_frontOffset == kBlockSamples) {
            m_frontOffset = 0;
            // The slot is given back only when its block is fully played, so writeBlock() cannot
            // overwrite samples still being read.
            m_tail.store(tail + 1, std::memory_order_release);
        }
    }
}

void PortAudioBackend::captureInput(const std::int16_t* in, unsigned long frames)
{
    if (m_ring)
        m_ring->push(std::span(in, frames));
}

} // namespace norvelo
