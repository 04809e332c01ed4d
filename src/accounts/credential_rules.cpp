// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/credential_rules.h"

#include "engine/user_id.h"

#include <string.h>

namespace norvelo {

// Decides which ids and passwords are accepted and brings a password into the form that is sent.
// PasswordFieldOf() expects the result of NormalisePassword(), as it does no checks itself.
bool IsAcceptableUserId(std::u16string_view id)
{
    return IsValidUserId(id);
}

std::optional<std::u16string> NormalisePassword(std::u16string_view typed)
{
    if (typed.empty() || typed.size() > kPasswordMaxLength)
        return std::nullopt;
    std::u16string out;
    out.reserve(typed.size());
    for (char16_t c : typed) {
        if (c < 0x20 || c > 0x7E)
            return std::nullopt;
        // "Pa5S" becomes "pa5s"; digits and signs pass unchanged.
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        out.push_back(c);
    }
    return out;
}

PasswordBytes PasswordFieldOf(std::u16string_view normalised)
{
    PasswordBytes field{};
    WideToUserId(normalised.substr(0, field.size()), field);
    return field;
}

void WipeText(std::u16string& text)
{
    // The wipe uses the current length, so it has to come before clear().
    if (!text.empty())
        explicit_bzero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

} // namespace norvelo
