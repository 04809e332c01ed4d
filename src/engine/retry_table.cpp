// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/retry_table.h"

#include "engine/user_id.h"

#include <algorithm>

namespace norvelo {

namespace {

// Holds the timed resends and time-outs and the waits between them. The first m_count entries are
// the ones in use, and scheduling, searching and removing all keep to that. ProcessRetries walks
// the table by index, counts a send and then asks BackOffInterval for the next wait if the kind
// backs off. Nothing here takes a lock; the caller must hold EngineLock.
constexpr std::array<std::uint32_t, 12> kEchoIntervals{0,     3000,  3000,  5000,  5000,  5000,
                                                       10000, 10000, 10000, 30000, 30000, 30000};
constexpr std::array<std::uint32_t, 18> kRetryIntervals{0,    100,  100,  100,  500,   500,
                                                        500,  1000, 1000, 1000, 3000,  3000,
                                                        3000, 5000, 5000, 5000, 10000, 10000};

// The wildcard works one way: an empty wanted key matches any entry, but an entry with an empty
// key is not found by a real id.
bool keyMatches(const UserIdBytes& wanted, const UserIdBytes& entry)
{
    return IsEmptyUserId(wanted) || SameUserId(wanted, entry);
}

} // namespace

std::uint32_t BackOffInterval(std::uint32_t sends)
{
    // Indexed by the sends already counted: 500 ms after the fourth, 10 seconds from the sixteenth
    // on, past the end of the table too.
    return sends < kRetryIntervals.size() ? kRetryIntervals[sends] : 10000;
}

std::uint32_t EchoInterval(std::uint32_t sends)
{
    return sends < kEchoIntervals.size() ? kEchoIntervals[sends] : 30000;
}

bool KindBacksOff(std::uint8_t kind)
{
    switch (static_cast<RetryKind>(kind)) {
    case RetryKind::RetryVideoRequest:
    case RetryKind::RetryVideoStop:
    case RetryKind::RetryFileOffer:
    case RetryKind::RetryFileAccept:
    case RetryKind::RetryWbShareOpen:
    case RetryKind::RetryWbPassword:
    case RetryKind::RetryWbDocRequest:
    case RetryKind::RetryWbDocReady:
        return true;
    default:
        return false;
    }
}

std::optional<std::size_t> RetryTable::find(std::uint8_t kind, const UserIdBytes& key) const
{
    for (std::size_t i = 0; i < m_count; ++i) {
        if (m_entries[i].kind == kind && keyMatches(key, m_entries[i].key))
            return i;
    }
    return std::nullopt;
}

bool RetryTable::schedule(std::uint8_t kind, std::uint32_t interval, std::uint32_t maximumSends,
                          const UserIdBytes& key, bool add, std::uint32_t now)
{
    const auto found = find(kind, key);
    if (!add) {
        // Removing what is not there still succeeds. One call removes one entry, even when an
        // empty key matches several.
        if (found)
            removeAt(*found);
        return true;
    }
    std::size_t index;
    if (found)
        index = *found;
    else if (m_count < kCapacity)
        index = m_count++;
    else
        return false;
    RetryEntry& e = m_entries[index];
    e.active = 1;
    e.kind = kind;
    e.interval = interval;
    e.maximumSends = maximumSends;
    // The clock and the send count start afresh on a refresh as well, so the next action is a full
    // interval away.
    e.lastSendTick = now;
    e.sends = 0;
    e.key = key;
    return true;
}

void RetryTable::removeAt(std::size_t index)
{
    if (index >= m_count)
        return;
    // Closes the gap and keeps the order: removing index 1 of 4 moves entries 2 and 3 down and
    // resets slot 3. A reference obtained from at() may name a different entry afterwards.
    std::move(m_entries.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              m_entries.begin() + m_count, m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    --m_count;
    m_entries[m_count] = RetryEntry{};
}

void RetryTable::clear()
{
    m_entries.fill(RetryEntry{});
    m_count = 0;
}

} // namespace norvelo
