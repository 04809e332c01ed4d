// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/user_id.h"

#include <algorithm>
#include <cstring>

namespace norvelo {

namespace {

// Checks, converts and compares user ids, which are stored as bytes in fixed fields and end at the
// first zero byte. Narrow and wide text share this one rule: 1 to kUserIdMaxLength characters,
// lowercase a to z or digits. The conversions do not validate, so that is a separate step for the
// caller.
template <typename Char> bool validChars(std::basic_string_view<Char> id)
{
    if (id.empty() || id.size() > kUserIdMaxLength)
        return false;
    return std::all_of(id.begin(), id.end(),
                       [](Char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

} // namespace

bool IsValidUserId(std::string_view id)
{
    return validChars(id);
}
bool IsValidUserId(std::u16string_view id)
{
    return validChars(id);
}

bool IsValidUserIdField(const UserIdBytes& field)
{
    // The search stays within the field, and a field without a zero byte is refused. Bytes after
    // the first zero are not examined.
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(field.data(), 0, field.size()));
    if (!nul)
        return false;
    return IsValidUserId(std::string_view(reinterpret_cast<const char*>(field.data()),
                                          static_cast<std::size_t>(nul - field.data())));
}

void WideToUserId(std::u16string_view text, std::span<std::uint8_t> field)
{
    // Only the copied characters are written: no terminator is added and the rest of the field
    // keeps its old contents, so the caller should pass a zeroed field.
    const std::size_t n = std::min(text.size(), field.size());
    for (std::size_t i = 0; i < n; ++i)
        field[i] = static_cast<std::uint8_t>(text[i] & 0xFF);
}

std::u16string UserIdToWide(std::span<const std::uint8_t> field)
{
    std::u16string out;
    for (const std::uint8_t b : field) {
        if (b == 0)
            break;
        out.push_back(static_cast<char16_t>(b));
    }
    return out;
}

UserIdBytes MakeUserId(std::string_view text)
{
    UserIdBytes id{};
    // Longer text is cut at kUserIdMaxLength; the bytes after shorter text stay zero.
    std::memcpy(id.data(), text.data(), std::min(text.size(), kUserIdMaxLength));
    return id;
}

std::string UserIdText(const UserIdBytes& field)
{
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(field.data(), 0, field.size()));
    // A field with no zero byte yields its whole length.
    const std::size_t n = nul ? static_cast<std::size_t>(nul - field.data()) : field.size();
    return std::string(reinterpret_cast<const char*>(field.data()), n);
}

bool SameUserId(const UserIdBytes& a, const UserIdBytes& b)
{
    // Comparison ends at the first zero byte, so leftovers behind it do not matter, and the size
    // bounds it when there is none.
    return std::strncmp(reinterpret_cast<const char*>(a.data()),
                        reinterpret_cast<const char*>(b.data()), a.size()) == 0;
}

} // namespace norvelo
