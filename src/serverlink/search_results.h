// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user directory's latest results: a ring of the last 100 entries of the current search.
// The command link stores pages on the interface thread; the search window reads copies.

#include "protocol/server_commands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

namespace norvelo {

// What the search window shows: the stored records in record order and how many results
// arrived since the last first page. `received` is not capped; the newest result is record
// (received - 1) mod 100.
struct SearchResults {
    std::array<SearchResultEntry, kMaxStoredSearchResults> entries{};
    std::size_t received = 0;

    std::size_t stored() const { return received < entries.size() ? received : entries.size(); }
    // The entry the next More continues after; nothing before the first result.
    std::optional<std::uint32_t> newestKey() const
    {
        if (received == 0)
            return std::nullopt;
        return entries[(received - 1) % entries.size()].continuationKey;
    }
};

// Any thread. The ring and its count change together under one lock, so a page is always
// placed after the pages stored before it, however late the window gets round to showing them.
class SearchResultStore {
public:
    // A first page replaces everything; at most 100 of its entries are kept (the rest come
    // again through More, which continues after the last one kept). Gives how many were kept.
    std::size_t storeFirstPage(std::span<const SearchResultEntry> entries);
    // A further page of 1 to 9 entries goes after the newest result; anything else is refused
    // (nothing stored, 0 returned).
    std::size_t storeMorePage(std::span<const SearchResultEntry> entries);
    void clear();
    SearchResults snapshot() const;

private:
    mutable std::mutex m_mutex;
    SearchResults m_results;
};

} // namespace norvelo
