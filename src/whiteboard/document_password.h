// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The password field of a document file (32 bytes). Documents are protected by a salted
// verifier in that field, never by the password itself:
//   0   14  salt
//   14  16  Argon2id hash of the password's UTF-16 units with the salt
//   30  2   0xFF 0xFF, which no typed password of at most 15 characters leaves there
// Files written before carried the password in the clear (UTF-16, zero-filled); they are still
// checked, and rewritten with a verifier when their owner next changes them.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace norvelo {

using PasswordField = std::array<std::uint8_t, 32>;

// Passwords are 1 to 15 characters.
inline constexpr std::size_t kMaxDocPasswordChars = 15;

// What the password field takes: at most 15 characters, each a digit or a lower-case letter
// a-z; the empty password removes protection.
bool DocumentPasswordAllowed(std::u16string_view password);

// None when the password is empty, too long, or the hash cannot be computed.
std::optional<PasswordField> MakePasswordVerifier(std::u16string_view password);
bool IsPasswordVerifier(const PasswordField& field);
// Whether `typed` opens a document with this field, verifier or plain.
bool CheckDocumentPassword(const PasswordField& field, std::u16string_view typed);

// Rewrites a document's password part: protected by `password`, or open when none. The file is
// replaced whole through a temporary file; false when it cannot be read or written.
bool SetDocumentPassword(const std::filesystem::path& document,
                         std::optional<std::u16string_view> password);

} // namespace norvelo
