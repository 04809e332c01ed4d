// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Recordings of a call partner's voice. A recording file is a 20-byte header (the local start
// time, then the duration in milliseconds, little-endian) followed by the partner's codec
// frames in the order they were played; there is no magic number, version or trailer, so the
// frame count is what the size says. Each peer has a folder "RDir/<peer id>" in the data
// folder, holding "<peer id>_<n>.nvr" with n counting up from 0.

#include "media/voice_codec.h"
#include "platform/result.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

inline constexpr std::size_t kRecordingHeaderBytes = 20;
inline constexpr const char* kRecordingsFolderName = "RDir";
inline constexpr const char* kRecordingExtension = ".nvr";
// The message shown when a recordings folder cannot be made, the same in every language.
inline constexpr const char* kRecordingCreateError = "Create Error";

// A local calendar time with the fields the file stores; day of week counts 0 = Sunday.
struct RecordingTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;

    static RecordingTime Local(std::chrono::system_clock::time_point when);
    bool operator==(const RecordingTime&) const = default;
};

struct RecordingHeader {
    RecordingTime start;
    std::uint32_t durationMs = 0;

    std::array<std::uint8_t, kRecordingHeaderBytes> encode() const;
    // The header's fields are taken as they stand: nothing in them is checked.
    static RecordingHeader decode(std::span<const std::uint8_t, kRecordingHeaderBytes> bytes);
    bool operator==(const RecordingHeader&) const = default;
};

// A recording as read: whole frames only.
struct VoiceRecording {
    RecordingHeader header;
    std::vector<std::uint8_t> frames; // a multiple of kCodecFrameBytes

    std::uint64_t frameCount() const { return frames.size() / kCodecFrameBytes; }
};

// Refuses bytes shorter than a header; a trailing partial frame (a file cut off while it was
// written) is dropped, so every frame handed to the decoder is whole.
Result<VoiceRecording> ParseVoiceRecording(std::span<const std::uint8_t> bytes);
Result<VoiceRecording> ReadVoiceRecording(const std::filesystem::path& path);

// A peer id names a folder, so only user ids pass: 1 to 15 lower-case letters and digits.
bool IsRecordingPeerId(std::string_view peer);
// The number of a recording file's name: the decimal text between its first "_" and its
// ".nvr" (either case). None for names that start with "_", have none, or hold anything else.
std::optional<std::uint32_t> RecordingNumber(std::string_view fileName);

std::filesystem::path RecordingsFolder(const std::filesystem::path& dataFolder);

// The peer's recordings, by number.
std::vector<std::filesystem::path> ListRecordings(const std::filesystem::path& recordingsFolder,
                                                  std::string_view peer);
// The peers that have a folder of recordings, sorted.
std::vector<std::string> ListRecordingPeers(const std::filesystem::path& recordingsFolder);

// The path for the peer's next recording (one past the largest number present, 0 in an empty
// folder), creating the recordings folder and the peer's folder when missing. An id that is not
// a user id, or a folder that cannot be made, is an error.
Result<std::filesystem::path> NextRecordingPath(const std::filesystem::path& recordingsFolder,
                                                std::string_view peer);

// Collects the partner's frames of a running recording in memory and writes the file at the
// stop. Runs on the interface thread; active() may be asked from any thread.
class VoiceRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Starts a fresh recording into `path`; a previous unwritten one is dropped.
    void start(std::filesystem::path path, RecordingTime startTime, Clock::time_point now);
    // Appends one frame while a recording runs; otherwise does nothing.
    void append(std::span<const std::uint8_t, kCodecFrameBytes> frame);
    bool active() const { return m_active.load(); }
    const std::filesystem::path& path() const { return m_path; }
    std::uint64_t frameCount() const;

    // Writes the file through a temporary name and a rename, so a failed write never leaves a
    // torn recording behind. True when written; false when nothing was being recorded; an error
    // when the file could not be written (the frames are then dropped with the error).
    Result<bool> stop(Clock::time_point now);

private:
    std::atomic<bool> m_active = false;
    std::filesystem::path m_path;
    Clock::time_point m_started;
    RecordingHeader m_header;
    std::vector<std::uint8_t> m_frames;
};

} // namespace norvelo
