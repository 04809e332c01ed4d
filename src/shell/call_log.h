// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace norvelo {

// The kind of a call-log entry; it is also the image of the entry's row.
enum class CallLogKind : std::uint8_t { Missed = 0, Incoming = 1, Outgoing = 2 };

struct CallLogEntry {
    std::u16string name;    // the other party's id, 1 to 16 units
    std::uint32_t time = 0; // seconds since 1970 UTC
    CallLogKind kind = CallLogKind::Missed;
    bool operator==(const CallLogEntry&) const = default;
};

// "Norvello.log": 40-byte records without header, oldest first, little-endian: the name in 16
// UTF-16 units (ended by a zero unit or filling all 16), the time in 32 bits, the kind in one
// byte, 3 reserved bytes.
namespace call_log_format {
inline constexpr std::size_t kRecordSize = 40;
inline constexpr std::size_t kNameUnits = 16;
// Only so many records are read at a start: the newest ones, so a full log keeps taking the
// calls of each run.
inline constexpr std::size_t kMaxLoaded = 100;

// The times an entry may carry: 2000-01-01 00:00:00 to 2050-01-01 00:00:00 local time, both
// included.
struct TimeWindow {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
TimeWindow LocalTimeWindow();

// The newest kMaxLoaded whole records of `bytes`, keeping only those with a name of 1 to 16
// units, a kind of at most 2 and a time inside `window`. A trailing partial record is ignored.
std::vector<CallLogEntry> Parse(std::span<const std::uint8_t> bytes, TimeWindow window);
// Names longer than 16 units are cut; the units after the name and the reserved bytes are zero.
std::vector<std::uint8_t> Serialize(const std::vector<CallLogEntry>& entries);
} // namespace call_log_format

// The call log in memory and its file. Read once when the window is built, written once at the
// end of the run. UI thread.
class CallLogFile {
public:
    explicit CallLogFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return m_path; }
    const std::vector<CallLogEntry>& entries() const { return m_entries; }
    void add(CallLogEntry entry) { m_entries.push_back(std::move(entry)); }
    // Removes every entry with the name (when given) and the kind (when given).
    void remove(const std::optional<std::u16string>& name, std::optional<CallLogKind> kind);

    // Replaces the file through a temporary one. A file that existed but could not be read at
    // the start is left as it is (its records would otherwise be lost): false then, and when
    // the write fails, with the reason in `error`.
    bool save(std::string* error = nullptr) const;
    bool loadFailed() const { return m_loadFailed; }

private:
    std::filesystem::path m_path;
    std::vector<CallLogEntry> m_entries;
    bool m_loadFailed = false;
};

} // namespace norvelo
