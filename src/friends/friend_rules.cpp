// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/friend_rules.h"

#include "engine/user_id.h"

namespace norvelo {

// Decides from a friend record what its row, text colour and context menu show. RowStateOf() and
// MenuRecordOf() reduce a record to plain copies, and RowTextColor() and PlanFriendMenu() work on
// such reduced values alone. Nothing here takes a lock, so a caller passing a record from the
// shared table must hold the engine lock for the call.
bool FriendLinkUp(const FriendRecord& record)
{
    return record.LinkStateA == PeerLinkStateA::LinkARelayed ||
           record.LinkStateA == PeerLinkStateA::LinkADirect ||
           record.LinkStateB == PeerLinkStateB::LinkBDirect ||
           record.LinkStateB == PeerLinkStateB::LinkBRelayed;
}

bool HasFriendRow(const FriendRecord& record)
{
    return !IsEmptyUserId(record.UserId) && (record.IsFriend == 1 || record.ContactedMe == 1);
}

std::optional<FriendRowState> RowStateOf(const FriendRecord& record)
{
    if (!HasFriendRow(record))
        return std::nullopt;
    return FriendRowState{UserIdToWide(record.UserId), record.Presence, FriendLinkUp(record)};
}

FriendTextColor RowTextColor(std::uint32_t presence, bool linkUp)
{
    // Both conditions must hold: presence 2 without a link is grey, and so is presence 5 with one.
    return presence >= 1 && presence <= 4 && linkUp ? FriendTextColor::Black
                                                    : FriendTextColor::Grey;
}

FriendMenuRecord MenuRecordOf(const FriendRecord& record)
{
    // Probes answered counts here as well: the chat and the file may start while the A link is
    // still being confirmed.
    const bool linked = FriendLinkUp(record) || record.LinkStateA == PeerLinkStateA::ProbesAnswered;
    return FriendMenuRecord{record.Blocked == 1, record.IsFriend == 1, record.ContactedMe == 1,
                            linked};
}

FriendMenuState PlanFriendMenu(bool logPage, const std::optional<FriendMenuRecord>& record,
                               CallPartnerState partner, std::u16string_view partnerId,
                               std::u16string_view rowId, FriendMenuState previous)
{
    // Starting from the previous states matters because each branch sets only some items;
    // removeFriend, for one, is carried over unchanged in every case.
    FriendMenuState s = previous;
    if (record) {
        s.blockChecked = record->blocked;
        if (logPage) {
            s.addFriend = !record->isFriend;
            s.block = true;
            s.viewProfile = true;
        } else {
            s.sendMessage = record->linked;
            s.sendFile = record->linked;
            s.addFriend = !record->isFriend && record->contactedMe;
        }
    } else if (logPage) {
        // Someone without a record can be added but not blocked, as the block toggle needs a
        // record to act on.
        s.addFriend = true;
        s.block = false;
        s.viewProfile = false;
    }
    switch (partner) {
    case CallPartnerState::LoggedOut:
        s.call = false;
        s.stopCall = false;
        break;
    case CallPartnerState::Idle:
        s.call = true;
        s.stopCall = false;
        break;
    case CallPartnerState::InCall:
        s.call = false;
        // Only the row of the current partner can end the call. The ids are compared exactly, so
        // both must be in the same letter case.
        s.stopCall = partnerId == rowId;
        break;
    }
    return s;
}

std::u16string RowUserId(std::u16string_view rowText)
{
    // With no space found the position is npos and substr() takes the whole text; "bob7 Bob" gives
    // "bob7".
    const auto space = rowText.find(u' ');
    std::u16string_view id = rowText.substr(0, space);
    return std::u16string(id.substr(0, 16));
}

} // namespace norvelo
