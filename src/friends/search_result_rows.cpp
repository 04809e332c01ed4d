// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/search_result_rows.h"

#include "engine/user_id.h"
#include "protocol/wire.h"

namespace norvelo {

namespace {

// Turns stored search results into rows of display text that own their strings, so the rows do not
// depend on the results once built. MakeSearchResultRows() converts the entries in order through
// MakeSearchResultRow(), and cell() later picks the text for a column.
std::u16string ascii(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

} // namespace

const std::u16string& SearchResultRow::cell(SearchColumn column) const
{
    switch (column) {
    case SearchColumn::UserId:
        return userId;
    case SearchColumn::Name:
        return name;
    case SearchColumn::Birthday:
        return birthday;
    case SearchColumn::Sex:
        return sex;
    case SearchColumn::Language:
        return language;
    case SearchColumn::Phone:
        // Phone leaves the switch for the final return, which also gives a value outside the
        // enumeration a valid string to refer to.
        break;
    }
    return phone;
}

std::u16string BirthdayText(std::uint32_t birthday)
{
    // The year is in the upper 16 bits, then a byte each for month and day: 129106693 gives "1970
    // : 3 : 5", without zero padding.
    return ascii(std::to_string(birthday >> 16) + " : " + std::to_string((birthday >> 8) & 0xFF) +
                 " : " + std::to_string(birthday & 0xFF));
}

SearchResultRow MakeSearchResultRow(const SearchResultEntry& e)
{
    SearchResultRow row;
    row.userId = UserIdToWide(e.userId);
    row.name = wire::fieldWide(e.name);
    row.birthday = BirthdayText(e.birthday);
    switch (e.sex) {
    case 1:
        row.sex = u"女性";
        break;
    case 2:
        row.sex = u"男性";
        break;
    // Any other code leaves the cell empty.
    default:
        break;
    }
    static constexpr const char16_t* kLanguages[] = {u"Chinese", u"English", u"Japanese",
                                                     u"Korean"};
    // The range check protects the index; an unknown language leaves its cell empty too.
    if (e.language >= 1 && e.language <= 4)
        row.language = kLanguages[e.language - 1];
    row.phone = UserIdToWide(e.phone);
    return row;
}

std::vector<SearchResultRow> MakeSearchResultRows(const SearchResults& results)
{
    std::vector<SearchResultRow> rows;
    rows.reserve(results.stored());
    for (std::size_t i = 0; i < results.stored(); ++i)
        rows.push_back(MakeSearchResultRow(results.entries[i]));
    return rows;
}

} // namespace norvelo
