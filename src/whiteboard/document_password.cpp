// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/document_password.h"

#include "platform/data_folder.h"
#include "platform/secure_zero.h"
#include "whiteboard/whiteboard_document.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace norvelo {

namespace {

// Makes, checks and writes the password field of a document file. MakePasswordVerifier draws a
// random salt and has hashPassword derive the hash; CheckDocumentPassword repeats that derivation
// with the stored salt, or compares directly when the field holds a plain password.
// SetDocumentPassword patches the field in a copy of the file in memory and then replaces the
// file.
constexpr std::size_t kSaltBytes = 14;
constexpr std::size_t kHashBytes = 16;

bool hashPassword(std::u16string_view password, const std::uint8_t* salt14, std::uint8_t* out16)
{
    if (sodium_init() < 0)
        return false;
    // libsodium takes a 16-byte salt and the field has room for 14; the last two bytes stay zero
    // in making and checking alike, so both derive the same hash.
    std::uint8_t salt[crypto_pwhash_SALTBYTES] = {};
    std::memcpy(salt, salt14, kSaltBytes);
    std::vector<std::uint8_t> units(password.size() * 2);
    for (std::size_t i = 0; i < password.size(); ++i) {
        // Low byte first on any host, so the same password gives the same hash input everywhere:
        // u'a' becomes 0x61 0x00.
        units[2 * i] = static_cast<std::uint8_t>(password[i]);
        units[2 * i + 1] = static_cast<std::uint8_t>(password[i] >> 8);
    }
    const int rc = crypto_pwhash(out16, kHashBytes, reinterpret_cast<const char*>(units.data()),
                                 units.size(), salt, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                 crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13);
    // Wipes the byte copy of the password whether or not the hash succeeded.
    SecureZero(units);
    return rc == 0;
}

} // namespace

bool DocumentPasswordAllowed(std::u16string_view password)
{
    if (password.size() > kMaxDocPasswordChars)
        return false;
    for (char16_t c : password)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return false;
    return true;
}

std::optional<PasswordField> MakePasswordVerifier(std::u16string_view password)
{
    if (password.empty() || password.size() > kMaxDocPasswordChars || sodium_init() < 0)
        return std::nullopt;
    PasswordField field{};
    randombytes_buf(field.data(), kSaltBytes);
    if (!hashPassword(password, field.data(), field.data() + kSaltBytes))
        return std::nullopt;
    // In a plain field these two bytes are the sixteenth unit, which a 15-character password
    // leaves at zero.
    field[30] = field[31] = 0xFF;
    return field;
}

bool IsPasswordVerifier(const PasswordField& field)
{
    return field[30] == 0xFF && field[31] == 0xFF;
}

bool CheckDocumentPassword(const PasswordField& field, std::u16string_view typed)
{
    if (IsPasswordVerifier(field)) {
        std::uint8_t hash[kHashBytes];
        if (!hashPassword(typed, field.data(), hash))
            return false;
        // Takes the same time wherever the first difference lies, unlike memcmp.
        const bool same = sodium_memcmp(hash, field.data() + kSaltBytes, kHashBytes) == 0;
        SecureZero(hash);
        return same;
    }
    // A plain password: UTF-16 units up to the first zero unit, at most 16.
    std::u16string stored;
    for (std::size_t i = 0; i + 1 < field.size(); i += 2) {
        const auto unit = static_cast<char16_t>(field[i] | (field[i + 1] << 8));
        if (unit == 0)
            break;
        stored.push_back(unit);
    }
    const bool same = stored == typed;
    SecureZero({reinterpret_cast<std::uint8_t*>(stored.data()), stored.size() * sizeof(char16_t)});
    return same;
}

bool SetDocumentPassword(const std::filesystem::path& document,
                         std::optional<std::u16string_view> password)
{
    FileContents contents = ReadWholeFile(document);
    if (contents.status != ReadStatus::Ok || contents.bytes.size() < kDocFixedHeader + 1)
        return false;
    // Stays zero when protection is removed, which overwrites the old salt and hash.
    PasswordField field{};
    if (password) {
        const auto verifier = MakePasswordVerifier(*password);
        if (!verifier)
            return false;
        field = *verifier;
    }
    // The flag byte in front of the field has the same sense as the state of a row: 0 protected, 1
    // open.
    contents.bytes[kDocPasswordOffset] = password ? 0 : 1;
    std::memcpy(contents.bytes.data() + kDocPasswordOffset + 1, field.data(), field.size());
    return WriteFileAtomically(document, contents.bytes).ok();
}

} // namespace norvelo
