// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "protocol/peer_datagrams.h"

#include <mutex>
#include <optional>

namespace norvelo {

// One pending friend request for the F thread: the main window puts an id and wakes the thread,
// which takes it. The id and its flag change together, so the thread never reads half an id.
class FriendMailbox {
public:
    // False while an earlier request is still waiting.
    bool put(const UserIdBytes& id)
    {
        std::lock_guard lock(m_mutex);
        if (m_pending)
            return false;
        m_id = id;
        m_pending = true;
        return true;
    }
    std::optional<UserIdBytes> take()
    {
        std::lock_guard lock(m_mutex);
        if (!m_pending)
            return std::nullopt;
        m_pending = false;
        return m_id;
    }
    bool pending() const
    {
        std::lock_guard lock(m_mutex);
        return m_pending;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_pending = false;
    }

private:
    mutable std::mutex m_mutex;
    UserIdBytes m_id{};
    bool m_pending = false;
};

} // namespace norvelo
