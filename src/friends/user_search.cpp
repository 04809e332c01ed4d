// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/user_search.h"

#include "protocol/wire.h"

#include <algorithm>

namespace norvelo {

namespace {

// The request's criteria codes are the combo item + 1 (1 "any"), 0 without a selection.
std::uint8_t comboCode(int item)
{
    // The cap keeps the code within one byte: item 0 gives 1, item 2 gives 3, and anything from
    // 254 up gives 255 instead of wrapping round to 0, which means no selection.
    return item < 0 ? 0 : static_cast<std::uint8_t>(std::min(item, 254) + 1);
}

// Undoes comboCode(): code 3 gives item 2, and code 0 gives -1, which leaves the combo as it is.
int comboItem(std::uint8_t code)
{
    return code == 0 ? -1 : code - 1;
}

template <std::size_t N> void put8(std::array<std::uint8_t, N>& field, const std::string& text)
{
    // Clearing first leaves zeros after a short text and makes byte 0 zero for an empty one, which
    // is how criteriaGiven() and more() recognise an empty field.
    field.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}

template <std::size_t N> std::u16string wide(const std::array<std::uint8_t, N>& field)
{
    std::u16string out;
    for (char c : wire::fieldText(field))
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

bool criteriaGiven(const SearchCriteria& c)
{
    return c.userId[0] != 0 || c.name[0] != 0 || c.phone[0] != 0 || c.sexCode != 0 ||
           c.ageCode != 0 || c.languageCode != 0;
}

} // namespace

std::optional<std::string> SearchText8(std::u16string_view text, std::size_t maxLength)
{
    std::string out;
    // The text is cut before it is checked, so a character beyond maxLength cannot cause a
    // refusal.
    for (char16_t c : text.substr(0, maxLength)) {
        if (c > 0xFF)
            return std::nullopt;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

UserSearch::UserSearch(SearchSender& sender, SearchResultStore& results)
    : m_sender(sender)
    , m_results(results)
{}

SearchOutcome UserSearch::search(SearchMode mode, const SearchForm& form)
{
    const bool detailed = mode == SearchMode::Detailed;
    const auto id = SearchText8(form.userId, kSearchIdMaxLength);
    // In the simple mode name and phone count as empty, so text left in those fields can neither
    // be sent nor refuse the search.
    const auto name = SearchText8(detailed ? form.name : u"", kSearchNameMaxLength);
    const auto phone = SearchText8(detailed ? form.phone : u"", kSearchPhoneMaxLength);
    if (!id || !name || !phone) {
        // With several bad fields the first in the order id, name, phone is reported.
        m_refused = !id ? SearchField::UserId : !name ? SearchField::Name : SearchField::Phone;
        return SearchOutcome::NotLatin1;
    }

    // Comes after the refusal check, so refused input keeps the old results, and before the empty
    // check, so a search with nothing to look for still empties them.
    clear();
    if (!detailed) {
        if (id->empty())
            return SearchOutcome::NothingToSearch;
        put8(m_last.userId, *id);
        return m_sender.SendIdSearch(m_last.userId) == 1 ? SearchOutcome::Sent
                                                         : SearchOutcome::SendFailed;
    }
    if (id->empty() && name->empty() && phone->empty() && form.sexItem == 0 && form.ageItem == 0 &&
        form.languageItem == 0)
        return SearchOutcome::NothingToSearch;
    put8(m_last.userId, *id);
    put8(m_last.name, *name);
    put8(m_last.phone, *phone);
    m_last.sexCode = comboCode(form.sexItem);
    m_last.ageCode = comboCode(form.ageItem);
    m_last.languageCode = comboCode(form.languageItem);
    return m_sender.SendUserSearch(m_last) == 1 ? SearchOutcome::Sent : SearchOutcome::SendFailed;
}

UserSearch::More UserSearch::more(SearchMode mode)
{
    More out;
    // The key of the newest result tells the server where to continue, so without results there is
    // no next page.
    const auto key = m_results.snapshot().newestKey();
    if (!key) {
        out.outcome = SearchOutcome::NoResults;
        return out;
    }
    SearchForm restore;
    restore.userId = wide(m_last.userId);
    if (mode == SearchMode::Detailed) {
        restore.name = wide(m_last.name);
        restore.phone = wide(m_last.phone);
        restore.sexItem = comboItem(m_last.sexCode);
        restore.ageItem = comboItem(m_last.ageCode);
        restore.languageItem = comboItem(m_last.languageCode);
        out.restore = restore;
        out.restoreDetails = true;
        // The fields are restored even when nothing can be sent; the outcome then stays
        // NothingToSearch.
        if (!criteriaGiven(m_last))
            return out;
        out.outcome = m_sender.SendUserSearchMore(*key, m_last) == 1 ? SearchOutcome::Sent
                                                                     : SearchOutcome::SendFailed;
        return out;
    }
    // A last search by name alone kept no id, so the simple mode has nothing to continue with and
    // leaves the fields untouched.
    if (m_last.userId[0] == 0)
        return out;
    out.restore = restore;
    out.outcome = m_sender.SendIdSearchMore(*key, m_last.userId) == 1 ? SearchOutcome::Sent
                                                                      : SearchOutcome::SendFailed;
    return out;
}

void UserSearch::clear()
{
    m_last = SearchCriteria{};
    m_results.clear();
}

} // namespace norvelo
