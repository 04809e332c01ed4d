// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/friend_table.h"

#include "engine/user_id.h"

namespace norvelo {

// Holds the users as separately allocated records and finds them by a linear search from the
// front, by id or by number. The pointer lookups build on the index lookups, and adding and
// deleting go through them too. The change listener is called when a friend is added, promoted or
// a record is deleted; append, replaceAll and the link reset do not call it. The outputs of a
// lookup are written only on a match.
int FriendTable::FindFriendById(const UserIdBytes& id, std::uint32_t* number,
                                std::size_t* index) const
{
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (SameUserId(m_records[i]->UserId, id)) {
            if (number)
                *number = m_records[i]->UserNumber;
            if (index)
                *index = i;
            return 1;
        }
    }
    return 0;
}

int FriendTable::FindFriendByNumber(std::uint32_t number, std::size_t* index, UserIdBytes* id) const
{
    // Records from AddFriendRecord start with number 0, so without this test a search for 0 would
    // return the first of them.
    if (number == 0)
        return 0;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (m_records[i]->UserNumber == number) {
            if (index)
                *index = i;
            if (id)
                *id = m_records[i]->UserId;
            return 1;
        }
    }
    return 0;
}

FriendRecord* FriendTable::find(const UserIdBytes& id)
{
    std::size_t index = 0;
    return FindFriendById(id, nullptr, &index) ? m_records[index].get() : nullptr;
}

FriendRecord* FriendTable::findByNumber(std::uint32_t number)
{
    std::size_t index = 0;
    return FindFriendByNumber(number, &index) ? m_records[index].get() : nullptr;
}

void FriendTable::AddFriendRecord(const UserIdBytes& id, const BlockQuery& isBlocked)
{
    if (FriendRecord* existing = find(id)) {
        // Blocked keeps its value here, as the block list is asked only for new records. Adding
        // someone who is already a friend does not call the listener.
        if (existing->IsFriend != 1) {
            existing->IsFriend = 1;
            changed();
        }
        return;
    }
    FriendRecord r;
    // An empty query counts as not blocked.
    r.Blocked = isBlocked && isBlocked(id) ? 1 : 0;
    r.IsFriend = 1;
    r.ContactedMe = 0;
    r.LinkStateA = PeerLinkStateA::Reset;
    r.LinkStateB = PeerLinkStateB::Reset;
    r.UserId = id;
    r.Profile.UserId = id;
    append(std::move(r));
    changed();
}

FriendRecord& FriendTable::append(FriendRecord record)
{
    // When the vector grows only the pointers move, so the returned reference stays valid.
    // Duplicates are not checked: a second record with the same id stays hidden behind the first
    // in lookups.
    m_records.push_back(std::make_unique<FriendRecord>(std::move(record)));
    return *m_records.back();
}

void FriendTable::DeleteFriendRecord(const UserIdBytes& id)
{
    std::size_t index = 0;
    if (FindFriendById(id, nullptr, &index)) {
        // Ends the life of the record and moves later ones down: after deleting index 2, the
        // record at 3 is at 2.
        m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(index));
        changed();
    }
}

void FriendTable::ResetAllPeerLinks()
{
    for (auto& r : m_records) {
        r->LinkStateA = PeerLinkStateA::Reset;
        r->LinkStateB = PeerLinkStateB::Reset;
    }
}

void FriendTable::replaceAll(std::vector<FriendRecord> records)
{
    m_records.clear();
    for (auto& r : records)
        append(std::move(r));
}

std::vector<FriendRecord> FriendTable::snapshot() const
{
    std::vector<FriendRecord> out;
    out.reserve(m_records.size());
    for (const auto& r : m_records)
        out.push_back(*r);
    return out;
}

} // namespace norvelo
