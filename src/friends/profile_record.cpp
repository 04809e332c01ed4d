// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/profile_record.h"

#include "engine/user_id.h"

#include <array>
#include <span>

namespace norvelo {

namespace {

// Builds the profile view's texts and codes from an account block. UTF-16 fields are decoded low
// byte first up to a NUL, the unit limit or the end of the field, whichever comes first, so a
// field without a NUL is not overrun. The sex and language codes are copied as they stand, and
// LanguageWord() deals with unknown ones when the text is needed.
std::u16string utf16Field(std::span<const std::uint8_t> field, std::size_t maxUnits)
{
    std::u16string text;
    for (std::size_t at = 0; at + 1 < field.size() && text.size() < maxUnits; at += 2) {
        const auto c = static_cast<char16_t>(field[at] | field[at + 1] << 8);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

} // namespace

ProfileRecord ProfileFromAccount(std::u16string_view id, const AccountRecord& profile)
{
    ProfileRecord r;
    r.id = std::u16string(id.substr(0, kUserIdMaxLength));
    r.name = utf16Field(profile.Name, ProfileRecord::kNameUnits);
    r.birthday = profile.Birthday;
    r.sex = profile.Sex;
    r.language = profile.Language;
    r.phone = UserIdToWide(profile.Phone).substr(0, ProfileRecord::kPhoneUnits);
    r.mail = utf16Field(profile.Mail, ProfileRecord::kMailUnits);
    return r;
}

std::u16string LanguageWord(std::uint8_t language)
{
    static constexpr std::array<const char16_t*, 4> kWords{u"chinese", u"english", u"japanese",
                                                           u"korean"};
    // Codes start at 1 and the array at 0, so 0 must be turned away before the subtraction; code 4
    // reads index 3.
    if (language < 1 || language > kWords.size())
        return {};
    return kWords[language - 1];
}

} // namespace norvelo
