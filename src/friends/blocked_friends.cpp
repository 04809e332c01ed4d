// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/blocked_friends.h"

#include "engine/engine.h"
#include "engine/engine_lock.h"
#include "engine/user_id.h"
#include "friends/block_list.h"

namespace norvelo {

// Carries the blocked state between friend records and the block list, in both directions. The
// toggle lets the record's flag decide and then updates the list to match, while ApplyBlockList()
// overwrites the flags from the list. Both hold the engine lock throughout and take the list's own
// lock inside it, so code holding the list's lock must not ask for the engine's.
BlockToggle ToggleBlockedUser(Engine& engine, BlockList& list, std::u16string_view id)
{
    UserIdBytes field{};
    // Cutting to 15 units leaves the last byte of the zeroed field as the NUL.
    WideToUserId(id.substr(0, kUserIdMaxLength), field);
    EngineLockGuard guard(engine.lock());
    std::size_t index = 0;
    if (IsEmptyUserId(field) || !engine.friends().FindFriendById(field, nullptr, &index))
        return BlockToggle::NoRecord;
    FriendRecord& record = engine.friends().at(index);
    const std::u16string wide = UserIdToWide(record.UserId);
    if (record.Blocked == 1) {
        record.Blocked = 0;
        list.remove(wide);
        return BlockToggle::Unblocked;
    }
    record.Blocked = 1;
    list.add(wide);
    return BlockToggle::Blocked;
}

void ApplyBlockList(Engine& engine, const BlockList& list)
{
    EngineLockGuard guard(engine.lock());
    FriendTable& friends = engine.friends();
    for (std::size_t i = 0; i < friends.FriendCount(); ++i) {
        FriendRecord& record = friends.at(i);
        record.Blocked = list.isBlocked(record.UserId) ? 1 : 0;
    }
}

} // namespace norvelo
