// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's list of blocked ids and its file "Norvelo.blk": bare 64-byte records, each a
// NUL-terminated UTF-16LE id zero-filled to 32 units, no header.

#include "protocol/peer_datagrams.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

inline constexpr std::size_t kBlockRecordSize = 64;
// Units of text a record can hold before its terminating NUL.
inline constexpr std::size_t kBlockRecordTextUnits = 31;

// The records of a file: every whole record up to the first one with empty text. A record's
// text ends at its first NUL and never runs past 31 units, whatever the file holds.
std::vector<std::u16string> ParseBlockFile(std::span<const std::uint8_t> bytes);
// The file image of `ids`, in their order; texts longer than a record holds are cut.
std::vector<std::uint8_t> FormatBlockFile(const std::vector<std::u16string>& ids);

// An id as the list keeps it: letters folded to lower case and then held to the id rule
// (1 to 15 letters and digits); nothing when the text cannot name a user.
std::optional<std::u16string> NormaliseBlockedId(std::u16string_view id);

// Any thread: queries and changes take the list's own lock, a leaf lock under which nothing
// else is called. Changes that must agree with the friend records' Blocked flags are made by
// their callers under EngineLock; saving is done outside it.
class BlockList {
public:
    explicit BlockList(std::filesystem::path file);

    enum class LoadResult { Read, Created, Unreadable };
    // Reads the file once. A missing file is created empty. A file that exists but cannot be
    // read (or a folder where it cannot be created) leaves the list empty and not loaded: it is
    // tried again by the next load(), and never overwritten meanwhile.
    LoadResult load();
    bool loaded() const;

    // Entries from older files may carry upper-case letters, so ids compare without regard to
    // ASCII case.
    bool isBlocked(std::u16string_view id) const;
    bool isBlocked(const UserIdBytes& id) const;

    enum class AddResult { Added, AlreadyListed, BadId };
    // The id is normalised first; the list in memory changes, the file only with save().
    AddResult add(std::u16string_view id);
    // Removes the first entry equal to `id`; false when none is.
    bool remove(std::u16string_view id);
    std::vector<std::u16string> entries() const;

    // Rewrites the file through a temporary file and a rename, so a failed save leaves the old
    // file whole. False with `error` set on failure, and always while the list is not loaded.
    bool save(std::string* error = nullptr) const;

    const std::filesystem::path& path() const { return m_file; }

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::vector<std::u16string> m_ids;
    bool m_loaded = false;
};

} // namespace norvelo
