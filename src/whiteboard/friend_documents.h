// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of a friend's documents: the local copies fetched from him (files "*.ffr" in his
// folder), then the documents he publishes that have no local copy of the same title. Each row
// keeps its own file, so Open and Delete act on the copy they show, whatever changed in the
// folder since.

#include "whiteboard/shared_doc_list.h"

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

// Friends' rows: 0 / 1 published by him, protected / open; 2 / 3 a local copy of a protected /
// open document.
inline constexpr std::uint32_t kLocalCopyState = 2;

// The friend's local copies with a readable header, in name order.
std::vector<SharedDocEntry> ListReceivedDocuments(const std::filesystem::path& folder);

// Local copies first, then the published entries without a copy of their title, in list order.
// Without a list (no link, or none complete yet) only the copies.
std::vector<SharedDocEntry>
BuildFriendDocRows(std::vector<SharedDocEntry> localCopies,
                   const std::optional<std::vector<std::uint8_t>>& publishedList);

} // namespace norvelo
