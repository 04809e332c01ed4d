// SPDX-License-Identifier: GPL-3.0-or-later
// The search controller: what each request carries, the ring of results and where More
// continues, and the rows the list shows.
#include "engine/user_id.h"
#include "friends/search_result_rows.h"
#include "friends/user_search.h"
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include "fake_search_sender.h"

namespace norvelo::test {

namespace {

// Tests the search controller without a window: a form goes in, and the fake sender records the
// request that comes out. The tests play the server's part by putting pages into the store
// themselves, between search() and more(). more() relies on two things left behind by then, the
// criteria of the last search and the newest result in the store. Rows are made from a snapshot of
// the store or from a single entry.
std::string text(std::span<const std::uint8_t> field)
{
    return wire::fieldText(field);
}

class UserSearchTest : public ::testing::Test {
protected:
    FakeSearchSender sender;
    SearchResultStore store;
    UserSearch search{sender, store};
};

TEST_F(UserSearchTest, SimpleModeSendsTheIdAndNothingWithoutOne)
{
    store.storeFirstPage(Entries(1, 5));
    // The outcome alone does not tell whether old results survive: here they are dropped although
    // nothing is sent, while a search refused for its characters keeps them.
    EXPECT_EQ(search.search(SearchMode::Simple, {}), SearchOutcome::NothingToSearch);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(store.snapshot().received, 0u) << "a new search drops the old results first";

    SearchForm f;
    f.userId = u"hana";
    // Filled in to show that the simple mode leaves it out: the name in lastSearch() stays empty.
    f.name = u"ignored in the simple mode";
    EXPECT_EQ(search.search(SearchMode::Simple, f), SearchOutcome::Sent);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].command, ServerCommand::CmdIdSearch);
    EXPECT_EQ(text(sender.sent[0].criteria.userId), "hana");
    EXPECT_EQ(text(search.lastSearch().name), "");
}

TEST_F(UserSearchTest, DetailedModeSendsTheCriteriaCodesAsComboItemPlusOne)
{
    SearchForm none;
    // Combos at item 0 do not count as criteria, so an untouched form has nothing to search for
    // even in the detailed mode.
    EXPECT_EQ(search.search(SearchMode::Detailed, none), SearchOutcome::NothingToSearch);
    EXPECT_TRUE(sender.sent.empty());

    SearchForm age;
    // Each code is the item plus one. Item 3 gives 4, and the untouched combos at item 0 give 1.
    age.ageItem = 3; // "31-40"
    ASSERT_EQ(search.search(SearchMode::Detailed, age), SearchOutcome::Sent);
    // The reference points into the sender's record of requests, so it is read before the next
    // search adds to it.
    const SearchCriteria& c = sender.sent.at(0).criteria;
    EXPECT_EQ(sender.sent[0].command, ServerCommand::CmdUserSearch);
    EXPECT_EQ(c.userId, UserIdBytes{});
    EXPECT_EQ(c.name, SearchNameBytes{});
    EXPECT_EQ(c.phone, PhoneBytes{});
    EXPECT_EQ(c.ageCode, 4);
    EXPECT_EQ(c.sexCode, 1);
    EXPECT_EQ(c.languageCode, 1);

    SearchForm full;
    full.userId = u"ab";
    full.name = u"Müller";
    full.phone = u"0312";
    full.sexItem = 1;
    // The same sum covers an empty selection: -1 plus 1 gives code 0.
    full.languageItem = -1; // no selection
    ASSERT_EQ(search.search(SearchMode::Detailed, full), SearchOutcome::Sent);
    const SearchCriteria& d = sender.sent.at(1).criteria;
    EXPECT_EQ(text(d.userId), "ab");
    EXPECT_EQ(d.name[1], 0xFC) << "Latin-1 travels as its own byte";
    EXPECT_EQ(text(d.phone), "0312");
    EXPECT_EQ(d.sexCode, 2);
    EXPECT_EQ(d.languageCode, 0);
}

TEST_F(UserSearchTest, TextsTheEightBitFieldsCannotCarryAreRefusedAndLongOnesCut)
{
    store.storeFirstPage(Entries(1, 5));
    struct Case {
        const char* what;
        SearchMode mode;
        SearchForm form;
        SearchField field;
    };
    const Case cases[] = {
        {"CJK name", SearchMode::Detailed, {u"", u"数", u""}, SearchField::Name},
        {"CJK id", SearchMode::Simple, {u"数", u"", u""}, SearchField::UserId},
        {"full-width phone", SearchMode::Detailed, {u"", u"", u"０３"}, SearchField::Phone},
    };
    for (const Case& k : cases) {
        // The refusal comes before the store is cleared, and refusedField() tells the window which
        // text to complain about. The full-width digits fail too: they look like a phone number
        // but lie outside Latin-1.
        EXPECT_EQ(search.search(k.mode, k.form), SearchOutcome::NotLatin1) << k.what;
        EXPECT_EQ(search.refusedField(), k.field) << k.what;
    }
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_EQ(store.snapshot().received, 5u) << "a refused search keeps what was found";

    SearchForm longer;
    // All three texts are longer than their fields. Length is no reason to refuse: the search is
    // sent with each text cut to its limit.
    longer.userId = std::u16string(40, u'a');
    longer.name = std::u16string(100, u'n');
    longer.phone = std::u16string(30, u'7');
    ASSERT_EQ(search.search(SearchMode::Detailed, longer), SearchOutcome::Sent);
    const SearchCriteria& c = sender.sent.at(0).criteria;
    EXPECT_EQ(text(c.userId).size(), kSearchIdMaxLength);
    EXPECT_EQ(text(c.name).size(), kSearchNameMaxLength);
    EXPECT_EQ(text(c.phone).size(), kSearchPhoneMaxLength);
}

TEST_F(UserSearchTest, MoreContinuesAfterTheNewestResultInTheRing)
{
    SearchForm f;
    f.userId = u"u";
    // Without results there is no key to continue from, which is reported before anything is sent.
    EXPECT_EQ(search.more(SearchMode::Simple).outcome, SearchOutcome::NoResults);

    search.search(SearchMode::Simple, f);
    store.storeFirstPage(Entries(1, 30));
    // Pages of 30, 9 and 9 make 48 results. The newest sits at index 47 and has key 48, which More
    // sends along.
    store.storeMorePage(Entries(31, 9));
    store.storeMorePage(Entries(40, 9));
    EXPECT_EQ(store.snapshot().received, 48u);
    UserSearch::More more = search.more(SearchMode::Simple);
    ASSERT_EQ(more.outcome, SearchOutcome::Sent);
    EXPECT_EQ(sender.sent.back().command, ServerCommand::CmdIdSearchMore);
    EXPECT_EQ(sender.sent.back().key, 48u) << "the key of record 47";
    EXPECT_EQ(text(sender.sent.back().criteria.userId), "u");
    // more() hands back the form of the search it continues, so the window can show it again.
    // restoreDetails stays false because the simple mode has only the id.
    ASSERT_TRUE(more.restore);
    EXPECT_EQ(more.restore->userId, u"u");
    EXPECT_FALSE(more.restoreDetails);

    // Past 100 the next page overwrites records 0 to 8; the list still shows 100 rows.
    store.storeFirstPage(Entries(1, 100));
    // The ring has 100 places, so results 101 to 109 go to places 0 to 8. Rows follow the places
    // and not the order of arrival: row 8 shows u109 and row 9 still shows u10.
    store.storeMorePage(Entries(101, 9));
    const SearchResults r = store.snapshot();
    EXPECT_EQ(r.received, 109u);
    const auto rows = MakeSearchResultRows(r);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[0].userId, u"u101");
    EXPECT_EQ(rows[8].userId, u"u109");
    EXPECT_EQ(rows[9].userId, u"u10");
    search.more(SearchMode::Simple);
    // The key comes from the newest result, at place (109 - 1) % 100 = 8, and not from the last
    // row, which holds 100.
    EXPECT_EQ(sender.sent.back().key, 109u);

    // The fake sender now answers 0, which the controller takes as a failed send.
    sender.result = 0;
    EXPECT_EQ(search.more(SearchMode::Simple).outcome, SearchOutcome::SendFailed);
}

TEST_F(UserSearchTest, DetailedMorePutsTheCriteriaBackAndNeedsSome)
{
    SearchForm f;
    f.name = u"mori";
    f.sexItem = 1;
    f.ageItem = 0;
    f.languageItem = -1;
    search.search(SearchMode::Detailed, f);
    // This page holds 7, 8 and 9, so the key to continue from is 9, although only three results
    // were received.
    store.storeFirstPage(Entries(7, 3));
    const UserSearch::More more = search.more(SearchMode::Detailed);
    ASSERT_EQ(more.outcome, SearchOutcome::Sent);
    EXPECT_EQ(sender.sent.back().command, ServerCommand::CmdUserSearchMore);
    EXPECT_EQ(sender.sent.back().key, 9u);
    EXPECT_EQ(text(sender.sent.back().criteria.name), "mori");
    ASSERT_TRUE(more.restore && more.restoreDetails);
    EXPECT_EQ(more.restore->name, u"mori");
    // The codes are turned back into combo items: 1 was sent as 2 and returns as 1, and an empty
    // selection sent as 0 returns as -1.
    EXPECT_EQ(more.restore->sexItem, 1);
    EXPECT_EQ(more.restore->ageItem, 0);
    EXPECT_EQ(more.restore->languageItem, -1) << "no selection leaves the combo alone";

    // After a detailed search the simple mode has no id to continue with.
    const std::size_t before = sender.sent.size();
    // There are results, so the answer is not NoResults. What is missing is an id, as the last
    // search had only a name and a sex.
    EXPECT_EQ(search.more(SearchMode::Simple).outcome, SearchOutcome::NothingToSearch);
    EXPECT_EQ(sender.sent.size(), before);

    // Clearing drops the remembered criteria together with the results, so even the detailed mode
    // cannot continue.
    search.clear();
    EXPECT_EQ(store.snapshot().received, 0u);
    EXPECT_EQ(search.lastSearch().sexCode, 0);
    EXPECT_EQ(search.more(SearchMode::Detailed).outcome, SearchOutcome::NoResults);
}

TEST(SearchResultRows, CellsAreReadWithinTheirFieldsAndCodesBecomeWords)
{
    SearchResultEntry e;
    // With no end mark inside the field, reading has to stop at its 16 bytes, or it would run on
    // into the data behind it.
    e.userId.fill('x'); // no NUL in all 16 bytes
    wire::storeWide(e.name, u"森 花子");
    e.phone.fill('9');
    struct Case {
        std::uint32_t birthday;
        std::uint8_t sex, language;
        const char16_t* birthdayText;
        const char16_t* sexText;
        const char16_t* languageText;
    };
    // The birthday packs the year above bit 16, the month in bits 8 to 15 and the day in the low
    // byte: (1970 << 16) | (3 << 8) | 5 reads as 1970 : 3 : 5. The parts are printed without a
    // range check, so all bits set give 65535 : 255 : 255. Codes outside the known words give an
    // empty cell.
    const Case cases[] = {
        {0, 0, 0, u"0 : 0 : 0", u"", u""},
        {(1970u << 16) | (3u << 8) | 5u, 1, 1, u"1970 : 3 : 5", u"女性", u"Chinese"},
        {(2001u << 16) | (12u << 8) | 31u, 2, 4, u"2001 : 12 : 31", u"男性", u"Korean"},
        {0xFFFFFFFFu, 3, 5, u"65535 : 255 : 255", u"", u""},
    };
    // One entry serves all cases. Only the three coded fields change, so the id, phone and name
    // must read the same each time.
    for (const Case& k : cases) {
        e.birthday = k.birthday;
        e.sex = k.sex;
        e.language = k.language;
        const SearchResultRow row = MakeSearchResultRow(e);
        EXPECT_EQ(row.birthday, k.birthdayText);
        EXPECT_EQ(row.sex, k.sexText);
        EXPECT_EQ(row.language, k.languageText);
        EXPECT_EQ(row.userId, std::u16string(16, u'x'));
        EXPECT_EQ(row.phone, std::u16string(16, u'9'));
        EXPECT_EQ(row.name, u"森 花子");
    }
}

} // namespace
} // namespace norvelo::test
