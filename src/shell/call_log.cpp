// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/call_log.h"

#include "platform/data_folder.h"

#include <algorithm>

namespace norvelo {

namespace call_log_format {

namespace {

// Converts the call log between its file bytes and a list of entries in memory. Constructing a
// CallLogFile reads the file and passes it through Parse, which skips records that fail its
// checks; later changes touch the list alone until save serializes it and writes it out. A file
// that could not be read sets a flag that makes save refuse, so the empty list left by that
// failure does not replace the records.
std::int64_t localMidnightOfJanuaryFirst(int year)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&t));
}

} // namespace

TimeWindow LocalTimeWindow()
{
    return {localMidnightOfJanuaryFirst(2000), localMidnightOfJanuaryFirst(2050)};
}

std::vector<CallLogEntry> Parse(std::span<const std::uint8_t> bytes, TimeWindow window)
{
    // With 130 whole records `first` is 30, so records 30 to 129 are looked at. The limit counts
    // records before the checks below, and a rejected one is not made up for by an older one.
    const std::size_t whole = bytes.size() / kRecordSize;
    const std::size_t first = whole > kMaxLoaded ? whole - kMaxLoaded : 0;
    std::vector<CallLogEntry> entries;
    for (std::size_t i = first; i < whole; ++i) {
        const std::uint8_t* r = bytes.data() + i * kRecordSize;
        CallLogEntry e;
        for (std::size_t u = 0; u < kNameUnits; ++u) {
            const auto unit = static_cast<char16_t>(r[2 * u] | (r[2 * u + 1] << 8));
            if (unit == 0)
                break;
            e.name.push_back(unit);
        }
        // Unsigned: the window runs to 2050, past the end of a signed 32-bit count.
        e.time = static_cast<std::uint32_t>(r[32]) | (static_cast<std::uint32_t>(r[33]) << 8) |
                 (static_cast<std::uint32_t>(r[34]) << 16) |
                 (static_cast<std::uint32_t>(r[35]) << 24);
        const std::uint8_t kind = r[36];
        // The kind is tested as a raw byte, so the cast below can yield one of the three
        // enumerators and nothing else; the log page indexes its images by that value.
        if (e.name.empty() || kind > 2 || e.time < window.first || e.time > window.last)
            continue;
        e.kind = static_cast<CallLogKind>(kind);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<std::uint8_t> Serialize(const std::vector<CallLogEntry>& entries)
{
    std::vector<std::uint8_t> bytes(entries.size() * kRecordSize, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::uint8_t* r = bytes.data() + i * kRecordSize;
        const CallLogEntry& e = entries[i];
        // The buffer starts out zeroed: a 5-unit name leaves unit 5 zero, where Parse stops.
        const std::size_t units = std::min(e.name.size(), kNameUnits);
        for (std::size_t u = 0; u < units; ++u) {
            r[2 * u] = static_cast<std::uint8_t>(e.name[u] & 0xff);
            r[2 * u + 1] = static_cast<std::uint8_t>(e.name[u] >> 8);
        }
        for (int b = 0; b < 4; ++b)
            r[32 + b] = static_cast<std::uint8_t>(e.time >> (8 * b));
        r[36] = static_cast<std::uint8_t>(e.kind);
    }
    return bytes;
}

} // namespace call_log_format

CallLogFile::CallLogFile(std::filesystem::path path)
    : m_path(std::move(path))
{
    const FileContents contents = ReadWholeFile(m_path);
    if (contents.status == ReadStatus::Unreadable) {
        m_loadFailed = true;
        return;
    }
    if (contents.status == ReadStatus::Ok)
        m_entries = call_log_format::Parse(contents.bytes, call_log_format::LocalTimeWindow());
}

void CallLogFile::remove(const std::optional<std::u16string>& name, std::optional<CallLogKind> kind)
{
    std::erase_if(m_entries, [&](const CallLogEntry& e) {
        // A condition that was not given holds for each entry, so with neither given the list is
        // emptied.
        return (!name || e.name == *name) && (!kind || e.kind == *kind);
    });
}

bool CallLogFile::save(std::string* error) const
{
    if (m_loadFailed) {
        if (error)
            *error = "the call log could not be read at the start and is left as it was";
        return false;
    }
    const auto written = WriteFileAtomically(m_path, call_log_format::Serialize(m_entries));
    if (!written) {
        if (error)
            *error = written.error().message;
        return false;
    }
    return true;
}

} // namespace norvelo
