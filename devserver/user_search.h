// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which accounts a search finds. The search window sends its own criteria codes (1 any, then
// the choices), which differ from the codes stored with an account.

#include "devserver/account_store.h"
#include "protocol/server_commands.h"

namespace norvelo::devserver {

struct Today {
    int year = 0, month = 0, day = 0;
    static Today now();
};

// Search by id: accounts whose id contains the given text.
bool MatchesIdSearch(const AccountProfile& account, const UserIdBytes& id);
// Detailed search: every criterion given must hold.
bool MatchesCriteria(const AccountProfile& account, const SearchCriteria& criteria, Today today);

SearchResultEntry ToSearchEntry(const AccountProfile& account);

} // namespace norvelo::devserver
