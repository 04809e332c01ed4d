// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/friend_table.h"

#include <filesystem>
#include <string>

namespace norvelo {

// "fdb.dat": the images of the friend records back to back, no header. Loaded before the
// engine threads start, saved after they stop.
class FriendDb {
public:
    explicit FriendDb(std::filesystem::path path)
        : m_path(std::move(path))
    {}

    // Reads the file into the table. A missing file is created empty. Records whose id is not a
    // valid id, and later duplicates of an id, are dropped; a trailing part of a record is
    // ignored. A file that exists but cannot be read leaves the table empty and is never
    // overwritten by a later save in this run. Returns 1.
    int LoadFriendDb(FriendTable& table);
    // Drops the users who are not friends, clears the run-time fields and writes the file
    // through a temporary file. 1 when written.
    int SaveFriendDb(FriendTable& table);
    // Writes the friends of `records` as the file holds them, leaving the table as it is: the
    // save while the program runs. 1 when written.
    int WriteFriendDb(std::vector<FriendRecord> records);
    // Load, then every link state 1.
    int OpenFriendDb(FriendTable& table);

    const std::filesystem::path& path() const { return m_path; }
    const std::string& lastError() const { return m_lastError; }

private:
    std::filesystem::path m_path;
    bool m_protectFile = false;
    std::string m_lastError;
};

} // namespace norvelo
