// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/env_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace norvelo {
namespace {

// Translates the settings to and from a fixed record and moves that record to and from disk.
// Loading starts from the defaults and takes over what DecodeEnvSettings accepts: a wrong size
// refuses the whole record, while a bad field costs that field alone. Saving encodes the record,
// writes it to a temporary file and renames it over the old one. Encoder and decoder share the
// offsets below, so moving one changes the file format for both.
constexpr std::size_t kOffAutoStart = 0;
constexpr std::size_t kOffAwayEnabled = 1;
constexpr std::size_t kOffAwayMinutes = 2;
constexpr std::size_t kOffPopupOnCall = 6;
constexpr std::size_t kOffAutoAnswer = 7;
constexpr std::size_t kOffSoundOn = 8; // six bytes, one a sound
constexpr std::size_t kOffPort = 14;
constexpr std::size_t kOffUsePort80 = 18;
constexpr std::size_t kOffSoundPath = 19; // six fields of 256 bytes
constexpr std::size_t kPathBytes = 256;
// 19 + 6 * 256 = 1555: the path fields end exactly where the record does.
static_assert(kOffSoundPath + kEnvSoundCount * kPathBytes == kEnvSettingsSize);

// The lowest value above the usable ports; loading and saving both test against it, so 65534 is
// the highest port kept.
constexpr std::uint32_t kFirstBadPort = 65535;

// Goes byte by byte because the number fields start at offsets 2 and 14, which are not aligned for
// 32 bits. Port 35353 is 0x8A19 and is stored as 19 8A 00 00.
void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::u16string defaultPath(const std::filesystem::path& folder, EnvSound s)
{
    return (folder / DefaultSoundFileName(s)).u16string();
}

} // namespace

const char* DefaultSoundFileName(EnvSound s)
{
    switch (s) {
    case EnvSound::Tcall:
        return "tcall.wav";
    case EnvSound::Fcall:
        return "fcall.wav";
    case EnvSound::Already:
        return "already.wav";
    case EnvSound::Telstop:
        return "telstop.wav";
    case EnvSound::Rtxt:
        return "rtxt.wav";
    case EnvSound::Alame:
        return "Alame.wav";
    }
    return "";
}

EnvSettings DefaultEnvSettings(const std::filesystem::path& programFolder)
{
    EnvSettings s;
    // The cast relies on the EnvSound enumerators running from 0 to 5 without gaps.
    for (std::size_t i = 0; i < kEnvSoundCount; ++i)
        s.soundPath[i] = defaultPath(programFolder, static_cast<EnvSound>(i));
    return s;
}

void ResetToDefaults(EnvSettings& s, const std::filesystem::path& programFolder)
{
    EnvSettings d = DefaultEnvSettings(programFolder);
    // Both values are carried into the fresh defaults first, because the assignment below
    // overwrites the whole of `s`.
    d.nPort = s.nPort;
    d.bUsePort80 = s.bUsePort80;
    s = std::move(d);
}

std::array<std::uint8_t, kEnvSettingsSize> EncodeEnvSettings(const EnvSettings& s)
{
    std::array<std::uint8_t, kEnvSettingsSize> out{};
    out[kOffAutoStart] = s.bAutoStart ? 1 : 0;
    out[kOffAwayEnabled] = s.bAwayEnabled ? 1 : 0;
    putU32(&out[kOffAwayMinutes], s.nAwayMinutes);
    out[kOffPopupOnCall] = s.bPopupOnCall ? 1 : 0;
    out[kOffAutoAnswer] = s.bAutoAnswer ? 1 : 0;
    for (std::size_t i = 0; i < kEnvSoundCount; ++i)
        out[kOffSoundOn + i] = s.soundOn[i] ? 1 : 0;
    putU32(&out[kOffPort], s.nPort);
    out[kOffUsePort80] = s.bUsePort80 ? 1 : 0;
    for (std::size_t i = 0; i < kEnvSoundCount; ++i) {
        const std::u16string& path = s.soundPath[i];
        std::uint8_t* field = &out[kOffSoundPath + i * kPathBytes];
        // A path of 300 units is cut to 127, which fill bytes 0 to 253; bytes 254 and 255 stay
        // zero from the initialization of `out` and end the string.
        const std::size_t units = std::min(path.size(), kSoundPathUnits);
        for (std::size_t u = 0; u < units; ++u) {
            field[2 * u] = static_cast<std::uint8_t>(path[u]);
            field[2 * u + 1] = static_cast<std::uint8_t>(path[u] >> 8);
        }
    }
    return out;
}

Result<EnvSettings> DecodeEnvSettings(std::span<const std::uint8_t> bytes,
                                      const std::filesystem::path& programFolder, int* badFields)
{
    // The fixed offsets used below are within bounds only once the size is known to match.
    if (bytes.size() != kEnvSettingsSize)
        return Error{EINVAL, "the settings file holds " + std::to_string(bytes.size()) +
                                 " bytes, not " + std::to_string(kEnvSettingsSize)};
    const EnvSettings d = DefaultEnvSettings(programFolder);
    EnvSettings s = d;
    int bad = 0;
    // A byte of 2 or more counts as bad and yields the fallback; 0 and 1 are taken as they are.
    auto flag = [&](std::size_t off, bool fallback) {
        if (bytes[off] > 1) {
            ++bad;
            return fallback;
        }
        return bytes[off] == 1;
    };
    s.bAutoStart = flag(kOffAutoStart, d.bAutoStart);
    s.bAwayEnabled = flag(kOffAwayEnabled, d.bAwayEnabled);
    s.nAwayMinutes = getU32(&bytes[kOffAwayMinutes]);
    if (s.nAwayMinutes == 0 || s.nAwayMinutes > kMaxAwayMinutes) {
        ++bad;
        s.nAwayMinutes = d.nAwayMinutes;
    }
    s.bPopupOnCall = flag(kOffPopupOnCall, d.bPopupOnCall);
    s.bAutoAnswer = flag(kOffAutoAnswer, d.bAutoAnswer);
    for (std::size_t i = 0; i < kEnvSoundCount; ++i)
        s.soundOn[i] = flag(kOffSoundOn + i, d.soundOn[i]);
    s.nPort = getU32(&bytes[kOffPort]);
    if (s.nPort == 0 || s.nPort >= kFirstBadPort) {
        ++bad;
        s.nPort = d.nPort;
    }
    // The port-80 choice lasts for the run it was made in.
    s.bUsePort80 = false;
    for (std::size_t i = 0; i < kEnvSoundCount; ++i) {
        const std::uint8_t* field = &bytes[kOffSoundPath + i * kPathBytes];
        std::u16string path;
        bool terminated = false;
        // Looks at 128 units, one more than the encoder writes, so a full 127-unit path still
        // finds its terminator in the last one. A zero in the first unit gives an empty path,
        // which is accepted.
        for (std::size_t u = 0; u < kPathBytes / 2; ++u) {
            const char16_t c = static_cast<char16_t>(field[2 * u] | field[2 * u + 1] << 8);
            if (c == 0) {
                terminated = true;
                break;
            }
            path.push_back(c);
        }
        if (terminated) {
            s.soundPath[i] = std::move(path);
        } else {
            // The path keeps the default that `s` was copied from.
            ++bad;
        }
    }
    if (badFields)
        *badFields = bad;
    return s;
}

LoadedEnvSettings LoadEnvSettings(const std::filesystem::path& file,
                                  const std::filesystem::path& programFolder)
{
    LoadedEnvSettings out;
    out.settings = DefaultEnvSettings(programFolder);
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    // When the check itself fails, `ec` is set and nothing is created; the attempt to open the
    // file below then decides.
    if (!exists && !ec) {
        // O_EXCL: a file that appeared meanwhile is someone else's and stays as it is.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        out.newFile = true;
        return out;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out.unusable = true;
        return out;
    }
    // The extra byte exposes a file that is too long: it yields 1,556 bytes and fails the size
    // check instead of passing as a whole record.
    std::vector<std::uint8_t> bytes(kEnvSettingsSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that ends early sets the fail and end-of-file bits, which is normal here as the
    // buffer is larger than a valid file; bad() singles out real read errors.
    if (in.bad()) {
        out.unusable = true;
        return out;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.empty()) {
        out.newFile = true;
        return out;
    }
    auto decoded = DecodeEnvSettings(bytes, programFolder, &out.badFields);
    if (!decoded) {
        out.unusable = true;
        return out;
    }
    out.settings = std::move(decoded.value());
    return out;
}

Result<SavedEnvSettings> SaveEnvSettings(const std::filesystem::path& file, EnvSettings& s)
{
    SavedEnvSettings saved;
    if (s.nPort == 0 || s.nPort >= kFirstBadPort) {
        s.nPort = kDefaultUdpPort;
        saved.portReplaced = true;
    }
    const auto bytes = EncodeEnvSettings(s);
    std::filesystem::path temp = file;
    // Staying in the same folder keeps the rename within one file system, which it needs.
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{errno, "cannot write " + temp.string() + ": " + std::strerror(errno)};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The error is kept before close and unlink can change errno; a write of zero bytes
            // sets none, so EIO stands in.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temp.c_str());
            return Error{err, "cannot write " + temp.string() + ": " + std::strerror(err)};
        }
        // A write may take part of the data; the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed before the rename, so the final name does not come to point at contents
    // still unwritten. The file is closed even if the flush failed, and the first error is the one
    // reported.
    int err = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return Error{err, "cannot write " + temp.string() + ": " + std::strerror(err)};
    }
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Error{err, "cannot replace " + file.string() + ": " + std::strerror(err)};
    }
    return saved;
}

} // namespace norvelo
