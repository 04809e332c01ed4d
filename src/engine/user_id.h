// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// User ids: 1 to 15 lower-case letters and digits. In windows they are UTF-16 text; on the wire,
// in the friend table and in "fdb.dat" a 16-byte zero-padded 8-bit field.

#include "protocol/peer_datagrams.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace norvelo {

inline constexpr std::size_t kUserIdMaxLength = 15;

bool IsValidUserId(std::string_view id);
bool IsValidUserId(std::u16string_view id);
// A field is valid when it holds a valid id followed by a NUL within its 16 bytes.
bool IsValidUserIdField(const UserIdBytes& field);

// Low byte of each UTF-16 unit into the field, never more units than the field holds. The
// caller zero-fills the field first (passwords use all 16 bytes, ids leave room for a NUL).
void WideToUserId(std::u16string_view text, std::span<std::uint8_t> field);
// Each byte of the field up to its first NUL (or its end) widened into a UTF-16 unit.
std::u16string UserIdToWide(std::span<const std::uint8_t> field);

UserIdBytes MakeUserId(std::string_view text); // cut to 15 characters
std::string UserIdText(const UserIdBytes& field);
// Compared as NUL-terminated text, never past 16 bytes.
bool SameUserId(const UserIdBytes& a, const UserIdBytes& b);
inline bool IsEmptyUserId(const UserIdBytes& id)
{
    return id[0] == 0;
}

} // namespace norvelo
