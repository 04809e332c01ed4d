// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's own whiteboard documents: one row per document file in the own folder, opened,
// protected and deleted from the whiteboard page, and published to the friends. A row changes
// only once its file has changed. The File Trans thread builds the published list from a copy
// of the rows, never from the rows themselves. Rows: interface thread.

#include "whiteboard/shared_doc_list.h"
#include "whiteboard/whiteboard_document.h"

#include <mutex>
#include <optional>
#include <vector>

namespace norvelo {

class Engine;

class OwnDocuments {
public:
    explicit OwnDocuments(std::filesystem::path myDocs);

    // Installs the published list's rebuild on the engine's File Trans thread. The object must
    // outlive the engine's threads.
    void install(Engine& engine);

    // The rows from the document files in the folder, in name order; publishes them.
    void ScanMyDocuments();
    // A document written by the print import.
    void AddDocument(SharedDocEntry entry);

    const std::vector<SharedDocEntry>& rows() const { return m_rows; }
    // The document shown on the whiteboard, by its file.
    const std::optional<std::filesystem::path>& opened() const { return m_opened; }
    void setOpened(std::optional<std::filesystem::path> path) { m_opened = std::move(path); }

    // Deletes the row's file, then the row. False, and nothing changes, when the file stays.
    // `wasOpened` tells whether it was the document shown.
    bool Delete(std::size_t row, bool* wasOpened = nullptr);
    // Protects the row's document with `password`, or opens it when empty. False, and nothing
    // changes, when the file cannot be rewritten.
    bool SetPassword(std::size_t row, std::u16string_view password);
    // The first row with this title: its path and file length (for a friend's request).
    std::optional<std::pair<std::filesystem::path, std::uintmax_t>>
    FindDocumentFile(std::u16string_view title) const;

    // File Trans thread: the list built from the last copy of the rows, the empty list (no
    // entries) without rows; none when the rows make no list.
    std::optional<std::vector<std::uint8_t>> BuildPublishedList() const;

private:
    void publish();

    std::filesystem::path m_myDocs;
    std::vector<SharedDocEntry> m_rows;
    std::optional<std::filesystem::path> m_opened;
    Engine* m_engine = nullptr;

    mutable std::mutex m_copyMutex;
    std::vector<SharedDocEntry> m_copy; // guarded by m_copyMutex
};

} // namespace norvelo
