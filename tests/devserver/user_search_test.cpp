// SPDX-License-Identifier: GPL-3.0-or-later
#include "devserver/user_search.h"

#include <gtest/gtest.h>

namespace norvelo::devserver {
namespace {

// Checks how search criteria are matched against one sample account, and how that account becomes
// a search result entry. Each test builds the same profile afresh through hana(), so a change made
// for one case cannot leak into another. The detailed search is driven by a table whose entries
// set only the criteria under test.
AccountProfile hana()
{
    AccountProfile a;
    a.number = 7;
    a.userId = "hana7";
    const char16_t name[] = u"Hana Mori";
    // Each character takes two bytes, low byte first; the text is plain ASCII, so only the even
    // positions need writing.
    for (std::size_t i = 0; name[i] != 0; ++i)
        a.name[2 * i] = static_cast<std::uint8_t>(name[i]);
    a.birthday = (1990u << 16) | (6u << 8) | 15u;
    a.sex = 1;      // female
    a.language = 3; // Japanese
    a.phone = {'0', '3', '1', '2', '3', '4'};
    return a;
}

TEST(UserSearch, DetailedCriteriaUseTheSearchWindowsCodes)
{
    const Today today{2025, 6, 14}; // the day before her 35th birthday
    struct Case {
        const char* what;
        SearchCriteria c;
        bool found;
    };
    // Starts from default criteria, which match everyone, and applies just the given change.
    auto with = [](auto set) {
        SearchCriteria c;
        set(c);
        return c;
    };
    // Search codes sit one above the stored values, since 1 means any: stored sex 1 is found by
    // code 2, stored language 3 by code 4.
    const Case cases[] = {
        {"nothing given", {}, true},
        {"any sex", with([](SearchCriteria& c) { c.sexCode = 1; }), true},
        {"female", with([](SearchCriteria& c) { c.sexCode = 2; }), true},
        {"male", with([](SearchCriteria& c) { c.sexCode = 3; }), false},
        {"Japanese", with([](SearchCriteria& c) { c.languageCode = 4; }), true},
        {"Korean", with([](SearchCriteria& c) { c.languageCode = 5; }), false},
        {"31-40 at 34", with([](SearchCriteria& c) { c.ageCode = 4; }), true},
        {"21-30", with([](SearchCriteria& c) { c.ageCode = 3; }), false},
        {"name part, any case", with([](SearchCriteria& c) {
             c.name = {'m', 'o', 'r'};
         }),
         true},
        {"other name", with([](SearchCriteria& c) {
             c.name = {'K', 'e', 'n'};
         }),
         false},
        {"phone part", with([](SearchCriteria& c) {
             c.phone = {'1', '2', '3'};
         }),
         true},
        {"id part", with([](SearchCriteria& c) {
             c.userId = {'n', 'a'};
         }),
         true},
        {"all must hold", with([](SearchCriteria& c) {
             // The sex matches but the language does not, so a match on one criterion is not
             // enough.
             c.sexCode = 2;
             c.languageCode = 2;
         }),
         false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(MatchesCriteria(hana(), k.c, today), k.found) << k.what;

    // Without a birthday no age can be worked out, so an age criterion rejects the account.
    AccountProfile noBirthday = hana();
    noBirthday.birthday = 0;
    EXPECT_FALSE(
        MatchesCriteria(noBirthday, with([](SearchCriteria& c) { c.ageCode = 4; }), today));
    // On 15 June 2030 she turns 40, which is still inside the 31-40 range; the upper bound is
    // inclusive.
    EXPECT_TRUE(
        MatchesCriteria(hana(), with([](SearchCriteria& c) { c.ageCode = 4; }), Today{2030, 6, 15}))
        << "40 on the day";
}

TEST(UserSearch, IdSearchNeedsTextAndEntriesCarryTheNumberAsKey)
{
    EXPECT_TRUE(MatchesIdSearch(hana(), {'h', 'a', 'n', 'a'}));
    // An empty search text matches nobody here, unlike empty detailed criteria, which match
    // everyone.
    EXPECT_FALSE(MatchesIdSearch(hana(), {}));
    EXPECT_FALSE(MatchesIdSearch(hana(), {'k', 'e', 'n'}));
    const SearchResultEntry e = ToSearchEntry(hana());
    EXPECT_EQ(e.continuationKey, 7u);
    // Index 4 is the last character of hana7, so the id was copied through to its end.
    EXPECT_EQ(e.userId[4], '7');
    EXPECT_EQ(e.sex, 1);
    EXPECT_EQ(e.language, 3);
}

} // namespace
} // namespace norvelo::devserver
