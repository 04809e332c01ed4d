// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/friend_documents.h"

#include <algorithm>

namespace norvelo {

// Builds the rows of a friend's documents in two steps: the received files are read into rows
// whose state marks them as local copies, then the published entries with no copy of their title
// are appended.
std::vector<SharedDocEntry> ListReceivedDocuments(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields no entries, so the result is empty.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() == ".ffr" && e.is_regular_file(ec) && !e.is_symlink(ec))
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<SharedDocEntry> rows;
    for (const auto& path : files) {
        auto entry = ReadDocumentHeader(path);
        if (!entry)
            continue;
        // State 1 becomes 3, any other becomes 2.
        entry->state = kLocalCopyState + (entry->state == 1 ? 1 : 0);
        rows.push_back(std::move(*entry));
    }
    return rows;
}

std::vector<SharedDocEntry>
BuildFriendDocRows(std::vector<SharedDocEntry> localCopies,
                   const std::optional<std::vector<std::uint8_t>>& publishedList)
{
    std::vector<SharedDocEntry> rows = std::move(localCopies);
    if (!publishedList)
        return rows;
    const std::size_t copies = rows.size();
    for (SharedDocEntry& e : ParseSharedDocList(*publishedList)) {
        // Only copies are compared, so two published entries with the same title both stay.
        const bool copied =
            std::any_of(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(copies),
                        [&](const SharedDocEntry& c) { return c.title == e.title; });
        if (copied)
            continue;
        // Keeps a received value such as 3 from passing for a local copy.
        e.state = e.state == 0 ? 0 : 1;
        e.path.clear();
        rows.push_back(std::move(e));
    }
    return rows;
}

} // namespace norvelo
