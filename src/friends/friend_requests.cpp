// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/friend_requests.h"

#include "engine/user_id.h"

namespace norvelo {

namespace {

// Turns ids typed or picked in the interface into changes of the friend table. An id is first
// checked and packed into a zero-padded field, and additions are also compared with the own id.
// The change is then made directly under the engine lock, or left in a mailbox and followed by
// wakeF(). The queries copy what they need while holding the lock, so their results stay usable
// after it is released.
std::optional<UserIdBytes> toField(std::u16string_view id)
{
    if (!IsValidUserId(id))
        return std::nullopt;
    UserIdBytes field{};
    WideToUserId(id, field);
    return field;
}

} // namespace

// Characters are checked before length, so a text of 20 units with an underscore in it gives
// BadCharacter, not TooLong. An empty text passes the loop untouched and is caught after it.
std::optional<AddFriendInputError> CheckAddFriendInput(std::u16string_view text)
{
    for (const char16_t c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return AddFriendInputError::BadCharacter;
    if (text.empty())
        return AddFriendInputError::Empty;
    if (text.size() > kUserIdMaxLength)
        return AddFriendInputError::TooLong;
    return std::nullopt;
}

bool FriendRequests::isOwnId(const UserIdBytes& id)
{
    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    // Without a local user record no id counts as the own one.
    return me && SameUserId(me->UserId, id);
}

FriendRequestResult FriendRequests::AddFriendById(std::u16string_view id)
{
    const auto field = toField(id);
    if (!field)
        return FriendRequestResult::BadId;
    // isOwnId() takes the engine lock and releases it on return; the lock is taken afresh below
    // for the change itself.
    if (isOwnId(*field))
        return FriendRequestResult::OwnId;
    if (m_engine.FriendAddRequest.pending())
        return FriendRequestResult::Pending;
    EngineLockGuard guard(m_engine.lock());
    m_engine.friends().AddFriendRecord(*field, m_engine.hooks.IsBlocked);
    return FriendRequestResult::Done;
}

FriendRequestResult FriendRequests::AddSelectedFriend(std::u16string_view id)
{
    const auto field = toField(id);
    if (!field)
        return FriendRequestResult::BadId;
    // Oneself has no place in the friend list, whichever list the id was picked from.
    if (isOwnId(*field))
        return FriendRequestResult::OwnId;
    // A refused put() leaves the earlier request waiting, and the thread is woken only once a new
    // one is in place.
    if (!m_engine.FriendAddRequest.put(*field))
        return FriendRequestResult::Pending;
    m_engine.wakeF();
    return FriendRequestResult::Done;
}

FriendRequestResult FriendRequests::RemoveFriend(std::u16string_view id)
{
    const auto field = toField(id);
    if (!field)
        return FriendRequestResult::BadId;
    if (!m_engine.FriendDeleteRequest.put(*field))
        return FriendRequestResult::Pending;
    m_engine.wakeF();
    return FriendRequestResult::Done;
}

std::optional<std::u16string> FriendRequests::ForgetTemporaryPartner()
{
    EngineLockGuard guard(m_engine.lock());
    const CallPartnerRecord* partner = m_engine.callPartner();
    if (!partner || IsEmptyUserId(partner->UserId))
        return std::nullopt;
    FriendRecord* record = m_engine.friends().find(partner->UserId);
    // Friends are left alone. For the others ContactedMe is the only thing that gives them a row,
    // so clearing it takes the row away.
    if (!record || record->IsFriend != 0 || record->ContactedMe != 1)
        return std::nullopt;
    record->ContactedMe = 0;
    return UserIdToWide(record->UserId);
}

std::vector<FriendRowState> FriendRequests::rowStates()
{
    std::vector<FriendRowState> rows;
    EngineLockGuard guard(m_engine.lock());
    const FriendTable& table = m_engine.friends();
    // The table's count is only an upper limit: records without a row are skipped, so a row's
    // position need not be its record's index.
    rows.reserve(table.FriendCount());
    for (std::size_t i = 0; i < table.FriendCount(); ++i)
        if (auto row = RowStateOf(table.at(i)))
            rows.push_back(std::move(*row));
    return rows;
}

std::optional<FriendMenuRecord> FriendRequests::menuRecord(std::u16string_view id)
{
    // Rows hold ids as the table does; one longer than a field matches nothing.
    if (id.size() > kUserIdMaxLength)
        return std::nullopt;
    UserIdBytes field{};
    WideToUserId(id, field);
    EngineLockGuard guard(m_engine.lock());
    const FriendRecord* record = m_engine.friends().find(field);
    if (!record)
        return std::nullopt;
    return MenuRecordOf(*record);
}

bool FriendRequests::loggedIn() const
{
    // Relies on the order of the enumerators: the logged-in state and those with higher values
    // count.
    return m_engine.serverLinkState() >= ServerLinkState::ServerLoggedIn;
}

} // namespace norvelo
