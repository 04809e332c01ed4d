// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Adding and removing friends. The friend list lives on this client only: nothing here is sent
// to the server; once a record is a friend, the peer-link machines look him up and link.

#include "engine/engine.h"
#include "friends/friend_rules.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

// What became of a request to add or remove a friend.
enum class FriendRequestResult {
    Done,    // the table was changed, or the F thread was handed the request
    OwnId,   // the user's own id: ignored
    Pending, // a request of that kind is still waiting for the F thread: ignored
    BadId,   // empty or not a user id: refused
};

// Why an id typed into the add-friend dialog is refused; nothing when it is an id.
enum class AddFriendInputError { BadCharacter, Empty, TooLong };
std::optional<AddFriendInputError> CheckAddFriendInput(std::u16string_view text);

class FriendRequests {
public:
    explicit FriendRequests(Engine& engine)
        : m_engine(engine)
    {}

    // ---- Interface thread.
    // The add-friend dialog's id: added to the table at once, under EngineLock, unless it is
    // the own id or an add is waiting in the mailbox. The row appears at the next refresh.
    FriendRequestResult AddFriendById(std::u16string_view id);
    // A row's user (one known from a call): left in the mailbox for the F thread.
    FriendRequestResult AddSelectedFriend(std::u16string_view id);
    // A friend to delete: left in the mailbox for the F thread.
    FriendRequestResult RemoveFriend(std::u16string_view id);

    // After a call: a partner who is not a friend loses his place in the list (ContactedMe
    // cleared). Gives his id when he had one.
    std::optional<std::u16string> ForgetTemporaryPartner();

    // The rows' states in table order, taken under EngineLock.
    std::vector<FriendRowState> rowStates();
    // The record fields the context menu reads; nothing when the table has no such id.
    std::optional<FriendMenuRecord> menuRecord(std::u16string_view id);
    bool loggedIn() const;

private:
    bool isOwnId(const UserIdBytes& id);

    Engine& m_engine;
};

} // namespace norvelo
