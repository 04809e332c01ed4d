// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Searching the server's user directory: by id in the simple mode, by id, name, age range, sex,
// phone and language in the detailed mode, and further pages after the newest result held.
// The search window is a thin view over this controller.

#include "protocol/server_commands.h"
#include "serverlink/search_results.h"

#include <cstddef>
#include <optional>
#include <string>

namespace norvelo {

enum class SearchMode { Simple = 0, Detailed = 1 };

// What the search window's fields hold. Combo items count from 0 ("any"); -1 is no selection.
struct SearchForm {
    std::u16string userId;
    std::u16string name;
    std::u16string phone;
    int sexItem = 0;
    int ageItem = 0;
    int languageItem = 0;
};

// The longest texts the request fields carry; the edits take no more than this. The id leaves
// room for its NUL, as every stored id does.
inline constexpr std::size_t kSearchIdMaxLength = 15;
inline constexpr std::size_t kSearchNameMaxLength = 64;
inline constexpr std::size_t kSearchPhoneMaxLength = 16;

enum class SearchField { UserId, Name, Phone };

enum class SearchOutcome {
    Sent,
    NothingToSearch, // every field empty (or, for More, no criteria kept): nothing sent
    NoResults,       // More without results to continue after
    NotLatin1,       // a text field holds characters the 8-bit request fields cannot carry
    SendFailed,
};

// The four requests, as the command link sends them; 1 when the command went out.
class SearchSender {
public:
    virtual ~SearchSender() = default;
    virtual int SendIdSearch(const UserIdBytes& userId) = 0;
    virtual int SendUserSearch(const SearchCriteria& criteria) = 0;
    virtual int SendIdSearchMore(std::uint32_t continuationKey, const UserIdBytes& userId) = 0;
    virtual int SendUserSearchMore(std::uint32_t continuationKey,
                                   const SearchCriteria& criteria) = 0;
};

// The 8-bit form of a search text: nothing when it holds a character above U+00FF, which the
// request's low-byte fields would turn into a different character.
std::optional<std::string> SearchText8(std::u16string_view text, std::size_t maxLength);

// UI thread.
class UserSearch {
public:
    UserSearch(SearchSender& sender, SearchResultStore& results);

    // A new search: the previous results and criteria are dropped first (unless the input is
    // refused, which leaves everything as it was).
    SearchOutcome search(SearchMode mode, const SearchForm& form);

    struct More {
        SearchOutcome outcome = SearchOutcome::NothingToSearch;
        // The kept criteria, to be put back into the fields: the id always, the rest in the
        // detailed mode only (a combo item of -1 leaves that combo as it is).
        std::optional<SearchForm> restore;
        bool restoreDetails = false;
    };
    // The next page after the newest result held, with the criteria of the last search.
    More more(SearchMode mode);

    void clear();

    // The field a NotLatin1 outcome refers to.
    SearchField refusedField() const { return m_refused; }
    const SearchCriteria& lastSearch() const { return m_last; }
    SearchResults results() const { return m_results.snapshot(); }

private:
    SearchSender& m_sender;
    SearchResultStore& m_results;
    SearchCriteria m_last{};
    SearchField m_refused = SearchField::UserId;
};

} // namespace norvelo
