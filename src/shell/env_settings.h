// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's settings and their file "EnvSet.dat": one fixed record of 1,555 bytes,
// little-endian, no header. Plain C++ so that the client, the options dialog and the tests
// share one reader and one writer.

#include "platform/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace norvelo {

inline constexpr std::size_t kEnvSettingsSize = 1555;
inline constexpr const char* kEnvSettingsFileName = "EnvSet.dat";
inline constexpr std::uint32_t kDefaultUdpPort = 35353;
inline constexpr std::uint32_t kDefaultAwayMinutes = 20;
// Beyond a day of inactivity the away switch means nothing a user could want.
inline constexpr std::uint32_t kMaxAwayMinutes = 24 * 60;
// A path field holds 256 bytes: 127 UTF-16 units and the terminator.
inline constexpr std::size_t kSoundPathUnits = 127;

// The six notification sounds, in the file's order.
enum class EnvSound { Tcall, Fcall, Already, Telstop, Rtxt, Alame };
inline constexpr std::size_t kEnvSoundCount = 6;

struct EnvSettings {
    bool bAutoStart = true;
    bool bAwayEnabled = false;
    std::uint32_t nAwayMinutes = kDefaultAwayMinutes;
    bool bPopupOnCall = true;
    bool bAutoAnswer = false;
    // Indexed by EnvSound.
    std::array<bool, kEnvSoundCount> soundOn{true, true, true, true, false, true};
    std::uint32_t nPort = kDefaultUdpPort;
    // Written to the file, never taken back from it.
    bool bUsePort80 = false;
    std::array<std::u16string, kEnvSoundCount> soundPath;

    bool& on(EnvSound s) { return soundOn[static_cast<std::size_t>(s)]; }
    bool on(EnvSound s) const { return soundOn[static_cast<std::size_t>(s)]; }
    std::u16string& path(EnvSound s) { return soundPath[static_cast<std::size_t>(s)]; }
    const std::u16string& path(EnvSound s) const { return soundPath[static_cast<std::size_t>(s)]; }

    bool operator==(const EnvSettings&) const = default;
};

// The default file name of each sound, beside the program.
const char* DefaultSoundFileName(EnvSound s);
// Every setting at its default; the sound paths point into `programFolder`.
EnvSettings DefaultEnvSettings(const std::filesystem::path& programFolder);
// Every setting but the port and the port-80 flag back to its default.
void ResetToDefaults(EnvSettings& s, const std::filesystem::path& programFolder);

// The record as it is written. A path longer than the field is cut so that its terminator fits.
std::array<std::uint8_t, kEnvSettingsSize> EncodeEnvSettings(const EnvSettings& s);

// Reads a record. A record of another size is refused. A field out of its range (a boolean
// other than 0 or 1, no minutes, port 0 or 65,535 and above, a path without its terminator)
// takes its default and is counted in `badFields`.
Result<EnvSettings> DecodeEnvSettings(std::span<const std::uint8_t> bytes,
                                      const std::filesystem::path& programFolder,
                                      int* badFields = nullptr);

struct LoadedEnvSettings {
    EnvSettings settings;
    // No file or an empty one: it was created empty (or was empty) and holds no settings yet.
    bool newFile = false;
    // The file is there but could not be used (unreadable, wrong size); the defaults hold and
    // the file is left as it is.
    bool unusable = false;
    int badFields = 0;
};

// Reads the settings file. A missing file is created empty so that a Cancel of the options
// dialog knows it may delete it again; an existing file is never written here.
LoadedEnvSettings LoadEnvSettings(const std::filesystem::path& file,
                                  const std::filesystem::path& programFolder);

struct SavedEnvSettings {
    // The port was 0, or 65,535 or more, and was replaced by the default.
    bool portReplaced = false;
};

// Writes the record through a temporary file beside it and a rename, so that a failed write
// leaves the old file whole. A port of 0, or of 65,535 or more, is stored (and left in `s`) as the
// default, as the reader would take it.
Result<SavedEnvSettings> SaveEnvSettings(const std::filesystem::path& file, EnvSettings& s);

} // namespace norvelo
