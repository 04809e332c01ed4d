// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/user_search.h"
#include "serverlink/server_link.h"

namespace norvelo {

// The search requests through the command link, in the own user's name.
class LinkSearchSender final : public SearchSender {
public:
    // The link is held by reference and not owned, so it must outlive this sender.
    explicit LinkSearchSender(ServerLink& link)
        : m_link(link)
    {}
    // The link's return value is handed back unchanged, here and in the other overrides, so a
    // caller reads it exactly as it would after calling the link directly.
    int SendIdSearch(const UserIdBytes& userId) override { return m_link.SendIdSearch(userId); }
    int SendUserSearch(const SearchCriteria& criteria) override
    {
        return m_link.SendUserSearch(criteria);
    }
    int SendIdSearchMore(std::uint32_t key, const UserIdBytes& userId) override
    {
        return m_link.SendIdSearchMore(key, userId);
    }
    int SendUserSearchMore(std::uint32_t key, const SearchCriteria& criteria) override
    {
        return m_link.SendUserSearchMore(key, criteria);
    }

private:
    ServerLink& m_link;
};

} // namespace norvelo
