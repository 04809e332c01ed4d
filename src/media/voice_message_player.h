// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plays a voice recording back through the voice engine, outside calls: pause, seek, volume
// and the position on a scale of 0 to 393 that the recordings page draws.
//
// The whole file is held in memory. The pump, run by the engine's playback thread every
// 100 ms, decodes the next blocks of four frames and keeps a short lead of them queued at the
// device; it reports the position from the blocks the device has played and ends the message
// once the last whole block has been played. The interface thread starts, pauses, seeks and
// stops; a call starting stops it from an engine thread. One mutex guards all of it.

#include "media/voice_recording.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace norvelo {

class VoiceAudioEngine;

// The position scale of the page's progress bar.
inline constexpr int kProgressScale = 393;
// The volume knob's range on the recordings page.
inline constexpr int kVolumeKnobRange = 43;
// The output level a message starts with, on both channels.
inline constexpr std::uint16_t kInitialPlaybackLevel = 65500;
// Blocks of four frames kept queued ahead of the device (1.92 s). The pump runs every 100 ms
// and each block lasts 120 ms, so this lead rides out a playback thread held up for well over
// a second without a gap, while a pause or a seek has little to throw away.
inline constexpr std::uint64_t kPlaybackLeadBlocks = 16;
// Bytes of frames in one output block.
inline constexpr std::uint64_t kPlaybackBlockBytes = 4 * kCodecFrameBytes;

class VoiceMessagePlayer {
public:
    // `ready` says whether playing may start at all (the engine's records exist);
    // `callAudioActive` whether a call's voice holds the voice engine. `changed` is told after
    // every change of the position and after every stop, on the thread that made it and with
    // no lock of the player held; it must not wait for the interface thread.
    VoiceMessagePlayer(VoiceAudioEngine& voice, std::function<bool()> ready,
                       std::function<bool()> callAudioActive, std::function<void()> changed);
    ~VoiceMessagePlayer();
    VoiceMessagePlayer(const VoiceMessagePlayer&) = delete;
    VoiceMessagePlayer& operator=(const VoiceMessagePlayer&) = delete;

    // ---- Any thread.
    // 1 when started, resumed or already open; 0 when refused (not ready, or during a call's
    // audio), when the file cannot be read or is not a recording, or when the sound output
    // does not open: the player then stays closed and lastError() says why.
    int StartPlayback(const std::filesystem::path& path);
    // Told after every StartPlayback that started or resumed, with no lock of the player held
    // (the playback thread waits while nothing plays). Set before the player is used.
    void setStartedListener(std::function<void()> started) { m_started = std::move(started); }
    // Pauses an open message; a later StartPlayback resumes it.
    void PausePlayback();
    // 0 when nothing was open or a call's audio runs, else 1 after closing the message.
    int StopPlayback();
    // Goes to the fraction a/b of the message (b > 0; a is held to 0..b).
    void SeekPlayback(std::int64_t a, std::int64_t b);
    // The level position/range on both channels (range > 0; position held to 0..range).
    void SetPlaybackVolume(int position, int range);
    bool IsPlaybackActive() const;
    // Open and not paused: the playback thread has work.
    bool isPlaying() const;
    bool isPaused() const;
    // One step of the playback thread.
    void PlaybackPump();

    // The position, 0..393.
    int progress() const;
    // The page moves the position while the user drags its knob; the pump leaves it alone
    // meanwhile.
    void setProgress(int progress);
    void setDraggingPosition(bool dragging);
    bool draggingPosition() const;
    // A pump step is in progress.
    bool pumpBusy() const { return m_pumpBusy.load(); }
    std::uint32_t volumeWord() const;
    // The file playing, empty when closed.
    std::filesystem::path path() const;
    std::string lastError() const;

    // What the arithmetic stands on, for tests.
    std::uint64_t frameBytes() const;
    std::uint64_t readPos() const;
    std::uint64_t totalBlocks() const;

private:
    int openOrResume(const std::filesystem::path& path);
    // The caller holds m_mutex. True when a message was closed.
    bool stopLocked();
    void resetOutputLocked();
    int progressOf(std::uint64_t blocks) const;

    VoiceAudioEngine& m_voice;
    std::function<bool()> m_ready;
    std::function<bool()> m_callAudioActive;
    std::function<void()> m_changed;
    std::function<void()> m_started;

    mutable std::mutex m_mutex;
    bool m_open = false;                  // `Open`
    bool m_playing = false;               // `Playing`
    bool m_paused = false;                // `Paused`
    bool m_dragging = false;              // `DraggingPosition`
    std::atomic<bool> m_pumpBusy = false; // `PumpBusy`
    std::filesystem::path m_path;
    std::vector<std::uint8_t> m_frames; // the file after its header: L bytes, whole frames
    std::uint64_t m_readPos = 0;        // `ReadPos`, a multiple of 50
    std::uint64_t m_playedNow = 0;      // `PlayedNow`
    std::uint64_t m_playedLast = 0;     // `PlayedLast`
    std::uint64_t m_playedTotal = 0;    // `PlayedTotal`
    std::uint64_t m_seekOffset = 0;     // `SeekOffset`
    std::uint64_t m_totalBlocks = 0;    // `TotalBlocks`
    std::uint64_t m_queued = 0;         // blocks written since the output was last reset
    int m_progress = 0;                 // `Progress`
    std::uint32_t m_volume = kInitialPlaybackLevel | (std::uint32_t{kInitialPlaybackLevel} << 16);
    std::string m_lastError;
};

} // namespace norvelo
