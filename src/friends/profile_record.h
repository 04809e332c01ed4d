// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A known user's personal details as the profile view shows them, taken from his friend
// record's profile block.

#include "engine/account_record.h"

#include <cstdint>
#include <string>

namespace norvelo {

struct ProfileRecord {
    static constexpr std::size_t kNameUnits = 62;
    static constexpr std::size_t kPhoneUnits = 15;
    static constexpr std::size_t kMailUnits = 30;

    std::u16string id;
    std::u16string name;
    std::uint32_t birthday = 0; // year * 65536 + month * 256 + day
    std::uint8_t sex = 0;       // SexCode
    std::uint8_t language = 0;  // LanguageCode
    std::u16string phone;
    std::u16string mail;
};

// The record of `id` from his profile block, texts cut to what the view shows.
ProfileRecord ProfileFromAccount(std::u16string_view id, const AccountRecord& profile);

// The birthday shows as the search results show it (BirthdayText): "1970 : 3 : 5".
// Sex code 1 is female; every other code, none included, shows as male.
inline bool IsFemale(std::uint8_t sex)
{
    return sex == 1;
}
// "chinese", "english", "japanese", "korean" for codes 1 to 4, the same in every language;
// empty for any other code.
std::u16string LanguageWord(std::uint8_t language);

} // namespace norvelo
