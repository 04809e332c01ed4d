// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rules for what a user may type as an id or a password. The login, account and
// password-change windows all go through these, so a password accepted by one of them can
// always be typed into the others.

#include "protocol/server_commands.h"

#include <optional>
#include <string>
#include <string_view>

namespace norvelo {

inline constexpr std::size_t kPasswordMaxLength = 16;

// 1 to 15 characters, each "a"-"z" or "0"-"9".
bool IsAcceptableUserId(std::u16string_view id);

// The password as it goes to the server: 1 to 16 printable ASCII characters, letters
// lower-cased (the login and account edits have always lower-cased what was typed, so every
// existing password is lower-case). Nothing for an empty or too long text, or one with a
// character outside printable ASCII: such a character would be cut to its low byte on the
// wire and the server would get a different password from the one the user typed.
std::optional<std::u16string> NormalisePassword(std::u16string_view typed);

// The wire field of a normalised password.
PasswordBytes PasswordFieldOf(std::u16string_view normalised);

// Clears a text that held a password before it is released.
void WipeText(std::u16string& text);

} // namespace norvelo
