// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the friend list shows of a friend record and what its context menu offers: plain rules
// over the records, shared by the list's model and its menu.

#include "engine/friend_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvelo {

// Commands of the friend list's context menu, by their menu numbers.
enum class FriendMenuCommand : int {
    Call = 900,
    StopCall = 901,
    SendMessage = 11478,
    SendFile = 11479,
    AddFriend = 984,
    RemoveFriend = 970,
    Block = 616,
    ViewProfile = 611,
};

// Who the user is in a call with, as the call items see it.
enum class CallPartnerState { LoggedOut, Idle, InCall };

// A link to him is up: the A machine linked (16) or relayed (21), or the B machine's (25, 31).
bool FriendLinkUp(const FriendRecord& record);
// A record has a row: a friend, or a user known from a call.
bool HasFriendRow(const FriendRecord& record);

// What one row shows of its record, taken under EngineLock.
struct FriendRowState {
    std::u16string id;
    std::uint32_t presence = 0;
    bool linkUp = false;
};
std::optional<FriendRowState> RowStateOf(const FriendRecord& record);

// The row's text colour: black for presence 1 to 4 with a link up, grey otherwise.
enum class FriendTextColor { Grey, Black };
FriendTextColor RowTextColor(std::uint32_t presence, bool linkUp);

// The record fields the menu reads.
struct FriendMenuRecord {
    bool blocked = false;
    bool isFriend = false;
    bool contactedMe = false;
    bool linked = false; // a link is up, or machine A has just had its probes answered
};
FriendMenuRecord MenuRecordOf(const FriendRecord& record);

// Enabled and checked states of the menu's items.
struct FriendMenuState {
    bool call = false;
    bool stopCall = false;
    bool sendMessage = false;
    bool sendFile = false;
    bool addFriend = false;
    bool removeFriend = true;
    bool block = true;
    bool blockChecked = false;
    bool viewProfile = true;
};

// The menu for the row of `rowId`: `record` is its record when the table has one, `previous`
// the states the menu had before (items a missing record leaves as they were).
FriendMenuState PlanFriendMenu(bool logPage, const std::optional<FriendMenuRecord>& record,
                               CallPartnerState partner, std::u16string_view partnerId,
                               std::u16string_view rowId, FriendMenuState previous = {});

// The id part of a row's text: up to its first space, at most 16 units.
std::u16string RowUserId(std::u16string_view rowText);

} // namespace norvelo
