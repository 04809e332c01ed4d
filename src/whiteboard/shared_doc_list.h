// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The list of own documents published to friends, and the row record both document lists keep.
// Little-endian, packed:
//   u16 entry count, then per entry:
//     u8 flag (1 open, 0 protected)
//     protected only: u16 password length n in bytes, n bytes UTF-16
//     u16 page count, u16 title length m in bytes, m bytes UTF-16
// Protected entries are published with a password length of 0: the password never leaves the
// machine, and the owner checks it when a friend asks for the document.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace norvelo {

struct SharedDocEntry {
    // Own list: 0 protected, 1 open. Friends' list: 0 / 1 listed by the friend, protected /
    // open; 2 / 3 a local copy of a protected / open document. Also the row's image.
    std::uint32_t state = 0;
    std::uint32_t pages = 0;
    // Whether the file holds a password in the clear (written before verifiers), so that its
    // owner rewrites it.
    bool plainPassword = false;
    std::u16string title;
    std::filesystem::path path; // empty for a document known only from a friend's list

    bool operator==(const SharedDocEntry&) const = default;
};

inline constexpr std::size_t kMaxSharedDocList = 65535;
inline constexpr std::size_t kMaxListedPasswordBytes = 32;
inline constexpr std::size_t kMaxListedTitleBytes = 1022;

// The entry of a document file from its header; none for a file of at most 561 bytes or with a
// title longer than 255 characters.
std::optional<SharedDocEntry> ReadDocumentHeader(const std::filesystem::path& path);

// The list of these rows; none without rows or when the list would exceed 65,535 bytes.
std::optional<std::vector<std::uint8_t>> BuildSharedDocList(std::span<const SharedDocEntry> rows);
// The entries of a received list, up to the first that runs past the end or has a password
// longer than 32 bytes or a title longer than 1,022 bytes.
std::vector<SharedDocEntry> ParseSharedDocList(std::span<const std::uint8_t> list);

} // namespace norvelo
