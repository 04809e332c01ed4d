// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's own documents as the document fetch sees them: a published document found by its
// title, its password checked against the document's verifier, and the title of a document
// file. The look-ups run on the interface thread, where the own rows live.

#include "transfer/shared_documents.h"
#include "whiteboard/own_documents.h"

namespace norvelo {

class OwnDocumentsSource final : public SharedDocuments {
public:
    explicit OwnDocumentsSource(const OwnDocuments& own)
        : m_own(own)
    {}

    std::optional<Document> findSharedDocument(std::u16string_view title) override;
    bool passwordMatches(const Document& document, std::u16string_view typed) override;
    std::optional<std::u16string> documentTitle(const std::filesystem::path& file) override;

private:
    const OwnDocuments& m_own;
};

} // namespace norvelo
