// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the document fetch asks of the user's own whiteboard documents (owner side) and of
// document files (requester side). The whiteboard provides it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace norvelo {

class SharedDocuments {
public:
    struct Document {
        std::filesystem::path path;
        std::uint64_t size = 0;
        bool protectedDoc = false;
        // Changes whenever the document's password is set anew: an acceptance given for one
        // password does not carry over to the next.
        std::array<std::uint8_t, 32> passwordStamp{};
    };

    virtual ~SharedDocuments() = default;
    // Interface thread: the own published document with this title.
    virtual std::optional<Document> findSharedDocument(std::u16string_view title) = 0;
    // Interface thread, EngineLock not held (it may take a while): whether `typed` opens it.
    virtual bool passwordMatches(const Document& document, std::u16string_view typed) = 0;
    // Any thread: the title in a document file's header; none when it cannot be read.
    virtual std::optional<std::u16string> documentTitle(const std::filesystem::path& file) = 0;
};

} // namespace norvelo
