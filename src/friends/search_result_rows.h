// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The cell texts of one search result, as the result list shows them.

#include "protocol/server_commands.h"
#include "serverlink/search_results.h"

#include <string>
#include <vector>

namespace norvelo {

enum class SearchColumn { UserId = 0, Name, Birthday, Sex, Language, Phone };
inline constexpr int kSearchColumnCount = 6;

struct SearchResultRow {
    std::u16string userId;
    std::u16string name;
    std::u16string birthday; // "year : month : day"
    std::u16string sex;      // the same words in every interface language
    std::u16string language;
    std::u16string phone;

    const std::u16string& cell(SearchColumn column) const;
};

// Every field is read within its own bytes, whether or not the server ended it with a NUL.
SearchResultRow MakeSearchResultRow(const SearchResultEntry& entry);

// The rows the list shows: the stored records in record order, at most 100.
std::vector<SearchResultRow> MakeSearchResultRows(const SearchResults& results);

std::u16string BirthdayText(std::uint32_t birthday);

} // namespace norvelo
