// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/user_search.h"

#include "protocol/wire.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace norvelo::devserver {

namespace {

// Decides whether an account answers a search and builds the result entry for it. Both searches
// read wire fields as text and look for that text anywhere in the stored value. An empty field
// sets no condition in the detailed search but finds nothing in the id search. The detailed search
// stops at the first criterion that fails. Names are compared with ASCII case folded, while ids
// and phones must match exactly. The date comes in as a parameter, so the age test reads no clock
// itself.
char16_t lowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? c + (u'a' - u'A') : c;
}

bool containsFolded(const std::u16string& haystack, const std::u16string& needle)
{
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                          [](char16_t a, char16_t b) { return lowerAscii(a) == lowerAscii(b); });
    return it != haystack.end();
}

// Age in whole years on `today`; nothing when the birthday is not given.
std::optional<int> ageOn(std::uint32_t birthday, Today today)
{
    // The date is packed as year, month and day from the high bits down: 0x07D0050A is 10 May
    // 2000, which gives 23 on 9 May 2024 and 24 a day later.
    const int year = static_cast<int>(birthday >> 16);
    const int month = static_cast<int>((birthday >> 8) & 0xFF);
    const int day = static_cast<int>(birthday & 0xFF);
    if (year == 0)
        return std::nullopt;
    int age = today.year - year;
    if (today.month < month || (today.month == month && today.day < day))
        --age;
    return age;
}

bool ageMatches(std::uint8_t ageCode, std::uint32_t birthday, Today today)
{
    // Codes 0 and 1 set no limit and so accept an account without a birthday, which every real
    // range below rejects.
    if (ageCode <= 1)
        return true;
    if (ageCode > 7)
        return false;
    const auto age = ageOn(birthday, today);
    if (!age)
        return false;
    // 2 is "10-20", then decades "21-30" .. "61-70".
    const int low = ageCode == 2 ? 10 : 10 * (ageCode - 1) + 1;
    const int high = 10 * ageCode;
    return *age >= low && *age <= high;
}

} // namespace

Today Today::now()
{
    const std::time_t t = std::time(nullptr);
    std::tm parts{};
    localtime_r(&t, &parts);
    // tm_year counts from 1900 and tm_mon from 0.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

bool MatchesIdSearch(const AccountProfile& account, const UserIdBytes& id)
{
    const std::string wanted = wire::fieldText(id);
    return !wanted.empty() && account.userId.find(wanted) != std::string::npos;
}

bool MatchesCriteria(const AccountProfile& account, const SearchCriteria& c, Today today)
{
    const std::string id = wire::fieldText(c.userId);
    if (!id.empty() && account.userId.find(id) == std::string::npos)
        return false;
    const std::string name = wire::fieldText(c.name);
    if (!name.empty()) {
        // The window sends the low bytes of what was typed; compare unit by unit.
        std::u16string wanted;
        for (char ch : name)
            wanted.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
        if (!containsFolded(wire::fieldWide(account.name), wanted))
            return false;
    }
    // Code 1 means any, so a choice is the stored value plus one: code 2 matches a stored 1.
    if (c.sexCode >= 2 && account.sex != c.sexCode - 1)
        return false;
    if (c.languageCode >= 2 && account.language != c.languageCode - 1)
        return false;
    const std::string phone = wire::fieldText(c.phone);
    if (!phone.empty() && wire::fieldText(account.phone).find(phone) == std::string::npos)
        return false;
    return ageMatches(c.ageCode, account.birthday, today);
}

SearchResultEntry ToSearchEntry(const AccountProfile& account)
{
    SearchResultEntry e;
    e.continuationKey = account.number;
    // A longer id is cut to the field, and one that fills the field gets no terminating zero.
    const std::size_t n = std::min(account.userId.size(), e.userId.size());
    std::copy_n(account.userId.begin(), n, e.userId.begin());
    e.name = account.name;
    e.birthday = account.birthday;
    e.sex = account.sex;
    e.language = account.language;
    e.phone = account.phone;
    return e;
}

} // namespace norvelo::devserver
