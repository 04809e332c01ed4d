// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_message_player.h"

#include "media/voice_audio_engine.h"

#include <algorithm>

namespace norvelo {

VoiceMessagePlayer::VoiceMessagePlayer(VoiceAudioEngine& voice, std::function<bool()> ready,
                                       std::function<bool()> callAudioActive,
                                       std::function<void()> changed)
    : m_voice(voice)
    , m_ready(std::move(ready))
    , m_callAudioActive(std::move(callAudioActive))
    , m_changed(std::move(changed))
{}

VoiceMessagePlayer::~VoiceMessagePlayer()
{
    std::lock_guard lock(m_mutex);
    stopLocked();
}

int VoiceMessagePlayer::StartPlayback(const std::filesystem::path& path)
{
    const int started = openOrResume(path);
    // Told with no lock of the player held.
    if (started == 1 && m_started)
        m_started();
    return started;
}

int VoiceMessagePlayer::openOrResume(const std::filesystem::path& path)
{
    if ((m_ready && !m_ready()) || (m_callAudioActive && m_callAudioActive()))
        return 0;
    bool resumed = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_open && !m_paused)
            return 1;
        resumed = m_open;
        if (resumed) {
            // Resumed where the pause left the read position: a fresh stream for the decoder.
            m_paused = false;
            m_voice.resetDecoder();
        }
    }
    if (resumed) {
        // The playback thread waits while a message is paused.
        if (m_started)
            m_started();
        return 1;
    }
    // The file is read without the lock, so the pump is never held up by the disk.
    auto recording = ReadVoiceRecording(path);
    std::lock_guard lock(m_mutex);
    if (m_open)
        return 1; // another thread opened one meanwhile
    if (!recording) {
        m_lastError = recording.error().message;
        return 0;
    }
    if (!m_voice.StartVoiceAudio()) {
        m_lastError = "the sound output does not open: " + m_voice.lastError();
        return 0;
    }
    m_lastError.clear();
    m_frames = std::move(recording->frames);
    m_path = path;
    m_open = true;
    m_playing = true;
    m_paused = false;
    m_readPos = 0;
    m_playedTotal = 0;
    m_seekOffset = 0;
    m_progress = 0;
    m_totalBlocks = m_frames.size() / kPlaybackBlockBytes;
    m_voice.resetDecoder();
    resetOutputLocked();
    return 1;
}

void VoiceMessagePlayer::PausePlayback()
{
    std::lock_guard lock(m_mutex);
    if (!m_open || m_paused)
        return;
    m_paused = true;
    resetOutputLocked();
    const std::uint64_t at = static_cast<std::uint64_t>(m_progress) * m_frames.size() /
                             static_cast<std::uint64_t>(kProgressScale);
    m_readPos = at / kCodecFrameBytes * kCodecFrameBytes;
}

int VoiceMessagePlayer::StopPlayback()
{
    if (m_callAudioActive && m_callAudioActive())
        return 0;
    bool closed = false;
    {
        std::lock_guard lock(m_mutex);
        closed = stopLocked();
    }
    if (!closed)
        return 0;
    if (m_changed)
        m_changed();
    return 1;
}

bool VoiceMessagePlayer::stopLocked()
{
    if (!m_open)
        return false;
    m_frames.clear();
    m_frames.shrink_to_fit();
    m_path.clear();
    m_playing = false;
    m_voice.StopVoiceAudio();
    m_progress = 0;
    m_playedNow = 0;
    m_playedLast = 0;
    m_readPos = 0;
    m_queued = 0;
    m_paused = false;
    m_open = false;
    return true;
}

void VoiceMessagePlayer::SeekPlayback(std::int64_t a, std::int64_t b)
{
    if (b <= 0)
        return;
    a = std::clamp<std::int64_t>(a, 0, b);
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return;
        const auto ua = static_cast<std::uint64_t>(a);
        const auto ub = static_cast<std::uint64_t>(b);
        m_readPos = m_frames.size() * ua / ub / kCodecFrameBytes * kCodecFrameBytes;
        m_playedTotal = 0;
        resetOutputLocked();
        m_voice.resetDecoder();
        m_seekOffset = m_totalBlocks * ua / ub;
        if (!m_dragging)
            m_progress = static_cast<int>(ua * kProgressScale / ub);
    }
    if (m_changed)
        m_changed();
}

void VoiceMessagePlayer::SetPlaybackVolume(int position, int range)
{
    if (range <= 0)
        return;
    position = std::clamp(position, 0, range);
    const auto level = static_cast<std::uint32_t>(std::int64_t{position} * 65535 / range);
    std::lock_guard lock(m_mutex);
    m_volume = level | (level << 16);
}

void VoiceMessagePlayer::resetOutputLocked()
{
    m_voice.resetOutput();
    m_queued = 0;
    m_playedNow = 0;
    m_playedLast = 0;
}

int VoiceMessagePlayer::progressOf(std::uint64_t blocks) const
{
    if (m_totalBlocks == 0)
        return 0;
    return static_cast<int>(std::min<std::uint64_t>(
        kProgressScale, blocks * static_cast<std::uint64_t>(kProgressScale) / m_totalBlocks));
}

void VoiceMessagePlayer::PlaybackPump()
{
    m_pumpBusy = true;
    bool changed = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_open && m_playing && !m_paused) {
            m_voice.setOutputVolume(m_volume);
            // What the device has played of what this player queued since the last reset.
            const std::uint64_t played = std::min(m_voice.PlayedBlocks(), m_queued);
            m_playedNow = played;
            if (!m_dragging && played != m_playedLast) {
                if (played > m_playedLast)
                    m_playedTotal += played - m_playedLast;
                m_playedLast = played;
                m_progress = progressOf(m_seekOffset + m_playedTotal);
                changed = true;
            }
            // Only new blocks are appended behind those still queued, each once, so nothing
            // waiting at the device is overwritten and the stream has no holes.
            PcmBlock pcm{};
            const std::uint64_t length = m_frames.size();
            while (m_queued - played < kPlaybackLeadBlocks &&
                   m_readPos + kPlaybackBlockBytes <= length) {
                m_voice.decodeFrames(std::span<const std::uint8_t, kVoiceFramesBytes>(
                                         m_frames.data() + m_readPos, kVoiceFramesBytes),
                                     pcm);
                if (!m_voice.writeOutputBlock(pcm))
                    break; // the device is full or gone; the same frames go next time
                m_readPos += kPlaybackBlockBytes;
                ++m_queued;
            }
            // The message is over once no whole block is left to queue and the device has
            // played every block it was given. The bar is shown at its end for one step
            // before the stop puts it back; a message without one whole block ends at once.
            if (m_readPos + kPlaybackBlockBytes > length && played >= m_queued) {
                if (!m_dragging && m_totalBlocks != 0 && m_progress != kProgressScale) {
                    m_progress = kProgressScale;
                    changed = true;
                }
                if (!changed)
                    changed = stopLocked();
            }
        }
    }
    m_pumpBusy = false;
    if (changed && m_changed)
        m_changed();
}

bool VoiceMessagePlayer::IsPlaybackActive() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

bool VoiceMessagePlayer::isPlaying() const
{
    std::lock_guard lock(m_mutex);
    return m_open && m_playing && !m_paused;
}

bool VoiceMessagePlayer::isPaused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

int VoiceMessagePlayer::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

void VoiceMessagePlayer::setProgress(int progress)
{
    std::lock_guard lock(m_mutex);
    m_progress = std::clamp(progress, 0, kProgressScale);
}

void VoiceMessagePlayer::setDraggingPosition(bool dragging)
{
    std::lock_guard lock(m_mutex);
    m_dragging = dragging;
}

bool VoiceMessagePlayer::draggingPosition() const
{
    std::lock_guard lock(m_mutex);
    return m_dragging;
}

std::uint32_t VoiceMessagePlayer::volumeWord() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

std::filesystem::path VoiceMessagePlayer::path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

std::string VoiceMessagePlayer::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

std::uint64_t VoiceMessagePlayer::frameBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_frames.size();
}

std::uint64_t VoiceMessagePlayer::readPos() const
{
    std::lock_guard lock(m_mutex);
    return m_readPos;
}

std::uint64_t VoiceMessagePlayer::totalBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_totalBlocks;
}

} // namespace norvelo
