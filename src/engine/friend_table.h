// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/friend_record.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace norvelo {

// Every user the client knows, friend or not, in table order. Records keep their address while
// they are in the table; indexes shift when a record before them is deleted. The caller holds
// EngineLock for every operation.
class FriendTable {
public:
    using BlockQuery = std::function<bool(const UserIdBytes&)>;

    std::size_t FriendCount() const { return m_records.size(); }
    FriendRecord& at(std::size_t index) { return *m_records[index]; }
    const FriendRecord& at(std::size_t index) const { return *m_records[index]; }

    // 1 and his number and index when a record has that id, else 0. First match wins.
    int FindFriendById(const UserIdBytes& id, std::uint32_t* number = nullptr,
                       std::size_t* index = nullptr) const;
    // 1, his index and id for the first record with that number, else 0. Number 0 stands for
    // "not yet known" and never matches.
    int FindFriendByNumber(std::uint32_t number, std::size_t* index = nullptr,
                           UserIdBytes* id = nullptr) const;
    FriendRecord* find(const UserIdBytes& id);
    FriendRecord* findByNumber(std::uint32_t number);

    // The user adds a friend by id: an existing record only becomes a friend; otherwise a new
    // record is appended, blocked when the block list holds the id.
    void AddFriendRecord(const UserIdBytes& id, const BlockQuery& isBlocked);
    // Appends a record as it stands (server pushes, call partners who are not friends).
    FriendRecord& append(FriendRecord record);
    // Removes the first record with that id; nothing when there is none.
    void DeleteFriendRecord(const UserIdBytes& id);
    void ResetAllPeerLinks();

    void replaceAll(std::vector<FriendRecord> records);
    std::vector<FriendRecord> snapshot() const;

    // Told, with EngineLock still held, each time the user's friends change: one added, one
    // made a friend, one removed. It must not wait for anything.
    void setChangeListener(std::function<void()> listener) { m_onChange = std::move(listener); }

private:
    void changed()
    {
        if (m_onChange)
            m_onChange();
    }

    std::vector<std::unique_ptr<FriendRecord>> m_records;
    std::function<void()> m_onChange;
};

} // namespace norvelo
