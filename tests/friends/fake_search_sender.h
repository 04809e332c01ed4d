// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/user_id.h"
#include "friends/user_search.h"

#include <optional>
#include <string>
#include <vector>

namespace norvelo::test {

// Keeps every search request instead of sending it.
class FakeSearchSender final : public SearchSender {
public:
    // One shape for all four kinds of search, so a test can check their order in a single list.
    struct Request {
        ServerCommand command{};
        std::uint32_t key = 0;
        SearchCriteria criteria{}; // the id alone for the id searches
    };

    int SendIdSearch(const UserIdBytes& userId) override
    {
        // A first search has no key to continue from, so 0 is stored; the "More" calls store the
        // key they were given.
        return keep({ServerCommand::CmdIdSearch, 0, idOnly(userId)});
    }
    int SendUserSearch(const SearchCriteria& c) override
    {
        return keep({ServerCommand::CmdUserSearch, 0, c});
    }
    int SendIdSearchMore(std::uint32_t key, const UserIdBytes& userId) override
    {
        return keep({ServerCommand::CmdIdSearchMore, key, idOnly(userId)});
    }
    int SendUserSearchMore(std::uint32_t key, const SearchCriteria& c) override
    {
        return keep({ServerCommand::CmdUserSearchMore, key, c});
    }

    std::vector<Request> sent;
    // Returned by every send; the request is kept whatever the value, so a test can change it to
    // see how the caller reacts.
    int result = 1;

private:
    // The other criteria keep their defaults.
    static SearchCriteria idOnly(const UserIdBytes& id)
    {
        SearchCriteria c;
        c.userId = id;
        return c;
    }
    int keep(Request r)
    {
        sent.push_back(r);
        return result;
    }
};

// Entries with keys from..from+n-1 and ids "u<key>".
inline std::vector<SearchResultEntry> Entries(std::uint32_t from, std::uint32_t n)
{
    // Entries(5, 3) gives keys 5, 6 and 7 with ids "u5", "u6" and "u7"; n = 0 gives an empty list.
    std::vector<SearchResultEntry> out;
    for (std::uint32_t k = from; k < from + n; ++k)
        out.push_back(SearchResultEntry{k, MakeUserId("u" + std::to_string(k))});
    return out;
}

} // namespace norvelo::test
