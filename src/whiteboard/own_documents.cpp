// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/own_documents.h"

#include "engine/engine.h"
#include "whiteboard/document_password.h"

#include <algorithm>

namespace norvelo {

// Keeps the rows of the user's own documents and announces their changes. Delete and SetPassword
// change the file first, then the row; publish then copies the rows under m_copyMutex, sets
// ListChanged under the engine lock and wakes the file transfer. The hook set by install builds
// the list from that copy and stores it in the local user's record. The two locks are taken one
// after the other, never nested.
OwnDocuments::OwnDocuments(std::filesystem::path myDocs)
    : m_myDocs(std::move(myDocs))
{}

void OwnDocuments::install(Engine& engine)
{
    m_engine = &engine;
    engine.hooks.RebuildDocList = [this] {
        // Built before the engine lock is taken, so the lock is held only to store the result.
        auto list = BuildPublishedList();
        if (!list)
            return false;
        EngineLockGuard guard(m_engine->lock());
        LocalUserRecord* me = m_engine->localUser();
        if (!me)
            return false;
        me->DocList = std::move(*list);
        return true;
    };
}

void OwnDocuments::ScanMyDocuments()
{
    m_rows.clear();
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(m_myDocs, ec))
        if (e.path().extension() == ".mwf")
            files.push_back(e.path());
    // Directory order is unspecified; sorting makes it repeatable.
    std::sort(files.begin(), files.end());
    for (const auto& path : files)
        if (auto entry = ReadDocumentHeader(path))
            m_rows.push_back(std::move(*entry));
    // Also with none: a friend who kept a list of an earlier run learns that it is gone.
    publish();
}

void OwnDocuments::AddDocument(SharedDocEntry entry)
{
    m_rows.push_back(std::move(entry));
    publish();
}

bool OwnDocuments::Delete(std::size_t row, bool* wasOpened)
{
    if (row >= m_rows.size())
        return false;
    std::error_code ec;
    const std::filesystem::path path = m_rows[row].path;
    // remove also returns false for a file that was already gone; exists tells the cases apart, so
    // the row of a vanished file can still be deleted.
    if (!std::filesystem::remove(path, ec) && std::filesystem::exists(path, ec))
        return false;
    const bool opened = m_opened && *m_opened == path;
    if (opened)
        m_opened.reset();
    if (wasOpened)
        *wasOpened = opened;
    // Later rows move down by one, so an index taken before this call may name another document.
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    publish();
    return true;
}

bool OwnDocuments::SetPassword(std::size_t row, std::u16string_view password)
{
    if (row >= m_rows.size() || !DocumentPasswordAllowed(password))
        return false;
    const std::optional<std::u16string_view> protectWith =
        password.empty() ? std::nullopt : std::optional(password);
    if (!SetDocumentPassword(m_rows[row].path, protectWith))
        return false;
    m_rows[row].state = password.empty() ? 1 : 0;
    // The file now holds a verifier or a cleared field.
    m_rows[row].plainPassword = false;
    publish();
    return true;
}

std::optional<std::pair<std::filesystem::path, std::uintmax_t>>
OwnDocuments::FindDocumentFile(std::u16string_view title) const
{
    for (const SharedDocEntry& row : m_rows) {
        if (row.title != title)
            continue;
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(row.path, ec);
        // The search ends at the first matching title, even when its file is missing or empty.
        if (ec || size == 0)
            return std::nullopt;
        return std::pair{row.path, size};
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> OwnDocuments::BuildPublishedList() const
{
    std::lock_guard lock(m_copyMutex);
    // Without documents the empty list is published, so that friends drop the last one.
    if (m_copy.empty())
        return std::vector<std::uint8_t>{0, 0};
    return BuildSharedDocList(m_copy);
}

void OwnDocuments::publish()
{
    {
        std::lock_guard lock(m_copyMutex);
        m_copy = m_rows;
    }
    if (!m_engine)
        return;
    {
        EngineLockGuard guard(m_engine->lock());
        LocalUserRecord* me = m_engine->localUser();
        if (!me)
            return;
        // Set after m_copy is updated, so a rebuild prompted by the flag finds the new rows.
        me->ListChanged = 1;
    }
    // Called with the guard released, so the woken thread need not wait for it.
    m_engine->wakeFileTrans();
}

} // namespace norvelo
