// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/search_results.h"

#include <algorithm>

namespace norvelo {

// Keeps directory search results in a fixed ring that one mutex guards: a first page resets it,
// later pages are appended behind it, and readers get a copy.
std::size_t SearchResultStore::storeFirstPage(std::span<const SearchResultEntry> entries)
{
    const std::size_t kept = std::min(entries.size(), kMaxStoredSearchResults);
    std::lock_guard lock(m_mutex);
    m_results = SearchResults{};
    std::copy_n(entries.begin(), kept, m_results.entries.begin());
    m_results.received = kept;
    return kept;
}

std::size_t SearchResultStore::storeMorePage(std::span<const SearchResultEntry> entries)
{
    if (entries.empty() || entries.size() > kMaxMorePageResults)
        return 0;
    std::lock_guard lock(m_mutex);
    for (const SearchResultEntry& e : entries) {
        // The count runs on without a cap and its remainder picks the slot: with 100 results
        // received, the next goes to slot 0, over the oldest.
        m_results.entries[m_results.received % kMaxStoredSearchResults] = e;
        ++m_results.received;
    }
    return entries.size();
}

void SearchResultStore::clear()
{
    std::lock_guard lock(m_mutex);
    m_results = SearchResults{};
}

SearchResults SearchResultStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_results;
}

} // namespace norvelo
