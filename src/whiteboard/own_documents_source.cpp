// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/own_documents_source.h"

#include "whiteboard/document_password.h"
#include "whiteboard/whiteboard_document.h"

#include <fstream>

namespace norvelo {

namespace {

// The password field of the file's header as it stands now: a new password writes a new
// salted verifier, so the field itself tells one password from the next.
std::optional<PasswordField> passwordFieldOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    PasswordField field{};
    in.seekg(static_cast<std::streamoff>(kDocPasswordOffset + 1));
    if (!in.read(reinterpret_cast<char*>(field.data()), field.size()))
        return std::nullopt;
    return field;
}

} // namespace

std::optional<SharedDocuments::Document>
OwnDocumentsSource::findSharedDocument(std::u16string_view title)
{
    for (const SharedDocEntry& row : m_own.rows()) {
        if (row.title != title)
            continue;
        const auto file = m_own.FindDocumentFile(title);
        if (!file)
            return std::nullopt;
        Document doc;
        doc.path = file->first;
        doc.size = file->second;
        doc.protectedDoc = row.state == 0;
        if (doc.protectedDoc) {
            const auto field = passwordFieldOf(doc.path);
            if (!field)
                return std::nullopt;
            doc.passwordStamp = *field;
        }
        return doc;
    }
    return std::nullopt;
}

bool OwnDocumentsSource::passwordMatches(const Document& document, std::u16string_view typed)
{
    // Checked against the file as it is now, not as it was when the request came in.
    const auto field = passwordFieldOf(document.path);
    return field && *field == document.passwordStamp && CheckDocumentPassword(*field, typed);
}

std::optional<std::u16string> OwnDocumentsSource::documentTitle(const std::filesystem::path& file)
{
    auto entry = ReadDocumentHeader(file);
    if (!entry)
        return std::nullopt;
    return std::move(entry->title);
}

} // namespace norvelo
