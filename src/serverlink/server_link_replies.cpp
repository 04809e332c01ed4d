// SPDX-License-Identifier: GPL-3.0-or-later
// The server's replies and pushes on the command link.
#include "engine/nat_rules.h"
#include "engine/nat_test.h"
#include "engine/user_id.h"
#include "platform/log.h"
#include "serverlink/server_link.h"

#include <cstring>

namespace norvelo {

namespace {

// A record the server describes must name a real id and not ourselves.
bool acceptableUser(const UserRecordFields& u, const LocalUserRecord& me)
{
    // Without the second test, a push carrying our own id would be filed by onConnectPush as
    // another user.
    return IsValidUserIdField(u.userId) && !SameUserId(u.userId, me.UserId);
}

} // namespace

// Overwrites number, addresses, id and profile, and leaves Status, Blocked, IsFriend and both link
// states to the caller. For a record in the friend table the caller must hold the engine lock.
void ServerLink::takeUserRecord(FriendRecord& f, const UserRecordFields& u)
{
    f.UserNumber = u.userNumber;
    f.PublicIp = u.publicIp;
    f.PublicPort = u.publicPort;
    f.LanIp = u.lanIp;
    f.LanPort = u.lanPort;
    // Called once the address fields are filled, so that it works on the new ones and not on those
    // of the earlier record.
    UsePublicAddress(f);
    f.UserId = u.userId;
    f.Profile.UserId = u.userId;
    f.Profile.Name = u.name;
    f.Profile.Birthday = u.birthday;
    f.Profile.Sex = u.sex;
    f.Profile.Language = u.language;
    f.Profile.Phone = u.phone;
    f.Profile.Mail = u.mail;
}

// Serves both CmdDirectConnectNotify and CmdRelayConnect, which differ in the state they pass. For
// a user already in the table only the described fields and LinkStateB change; onLan counts for a
// new record alone.
void ServerLink::onConnectPush(std::uint32_t addressee, const UserRecordFields& u,
                               std::uint8_t onLan, PeerLinkStateB stateB)
{
    EngineLockGuard guard(m_engine.lock());
    const LocalUserRecord* me = m_engine.localUser();
    if (!me || addressee != me->UserNumber || !acceptableUser(u, *me))
        return;
    if (FriendRecord* f = m_engine.friends().find(u.userId)) {
        takeUserRecord(*f, u);
        f->LinkStateB = stateB;
        return;
    }
    // A user who is not in the table yet: known from now on, but not a friend.
    FriendRecord r;
    takeUserRecord(r, u);
    // Someone the user has blocked stays blocked even when he only turns up through the server.
    r.Blocked = m_engine.hooks.IsBlocked && m_engine.hooks.IsBlocked(u.userId) ? 1 : 0;
    r.IsFriend = 0;
    r.ContactedMe = 0;
    r.DirectAllowed = 0;
    r.OnLan = onLan ? 1 : 0;
    r.LinkStateA = PeerLinkStateA::Reset;
    r.LinkStateB = stateB;
    // The lock has been held since the lookup, so no other holder can add the same user between
    // find and append. The record goes in complete, with its blocked flag already set.
    m_engine.friends().append(std::move(r));
}

// A body that does not parse is dropped and an unknown command is ignored. Replies about a friend
// must also carry our own number, and LinkStateA moves on only from the state that waits for that
// reply, so a late or repeated one cannot set a link back.
void ServerLink::OnServerReply(std::uint16_t command, std::span<const std::uint8_t> body)
{
    switch (static_cast<ServerCommand>(command)) {
    case ServerCommand::CmdCreateAccountReply: {
        const auto reply = ParseCreateAccountReply(body);
        if (!reply)
            return;
        // A reply cannot take a logged-in client back below its login.
        if (m_engine.serverLinkState() != ServerLinkState::ServerLoggedIn)
            m_engine.setServerLinkState(ServerLinkState::ServerAccountReplied);
        if (m_engine.IsDialogOpen(Engine::Dialog::Account))
            m_engine.ui().post(UiMsg::WM_ACCOUNT_RESULT, reply->result, 0);
        return;
    }
    case ServerCommand::CmdLoginReply:
        if (const auto reply = ParseLoginReply(body))
            onLoginReply(*reply);
        return;
    case ServerCommand::CmdDirectConnectReply: {
        const auto info = ParseFriendInfo(body);
        if (!info)
            return;
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me || info->addressee != me->UserNumber || !acceptableUser(info->user, *me))
            return;
        // Addresses and status are refreshed in any state, but only WaitDirectConnect goes on to
        // StartProbing. A user who is not in the table is not added here, unlike in onConnectPush.
        if (FriendRecord* f = m_engine.friends().find(info->user.userId)) {
            takeUserRecord(*f, info->user);
            f->Status = info->status;
            if (f->LinkStateA == PeerLinkStateA::WaitDirectConnect)
                f->LinkStateA = PeerLinkStateA::StartProbing;
        }
        return;
    }
    case ServerCommand::CmdDirectConnectNotify:
        if (const auto push = ParseDirectConnectNotify(body))
            onConnectPush(push->addressee, push->user, push->lanFlag, PeerLinkStateB::StartProbing);
        return;
    case ServerCommand::CmdGetFriendInfo: {
        const auto info = ParseFriendInfo(body);
        if (!info)
            return;
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me || info->addressee != me->UserNumber || !acceptableUser(info->user, *me))
            return;
        FriendRecord* f = m_engine.friends().find(info->user.userId);
        // Stricter than the direct-connect reply: unless the friend is in WaitFriendInfo, not even
        // the addresses are taken.
        if (f && f->LinkStateA == PeerLinkStateA::WaitFriendInfo) {
            takeUserRecord(*f, info->user);
            f->Status = info->status;
            f->LinkStateA = PeerLinkStateA::AskNatType;
        }
        return;
    }
    case ServerCommand::CmdNatTypeQuery: {
        const auto query = ParseNatTypeQuery(body);
        if (!query)
            return;
        // Filled under the lock but sent after the inner block ends, so the write does not run
        // with the engine lock held.
        std::vector<std::uint8_t> answer;
        {
            EngineLockGuard guard(m_engine.lock());
            const LocalUserRecord* me = m_engine.localUser();
            // Before the own test has finished there is nothing to tell; the friend asks again.
            if (!me || query->addresseeNumber != me->UserNumber ||
                me->NatTestState != NatTestState::Finished)
                return;
            answer = Encode(NatTypeAnswer{me->UserNumber, query->askerNumber,
                                          static_cast<std::uint8_t>(me->NatType)});
        }
        SendServerCommand(ServerCommand::CmdNatTypeAnswer, answer);
        return;
    }
    case ServerCommand::CmdNatTypeAnswer: {
        const auto answer = ParseNatTypeAnswer(body);
        if (!answer)
            return;
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me || answer->askerNumber != me->UserNumber)
            return;
        // The answer names the friend by number only, so it finds the record through the
        // UserNumber that takeUserRecord stored.
        FriendRecord* f = m_engine.friends().findByNumber(answer->answererNumber);
        if (f && f->LinkStateA == PeerLinkStateA::WaitNatType) {
            f->NatType = answer->natType;
            // The friend's type is stored first because the rule reads it from the record,
            // together with our own.
            f->DirectAllowed = DirectAllowedRule(me->NatType, f->NatType);
            f->LinkStateA = PeerLinkStateA::ProbeLan;
        }
        return;
    }
    case ServerCommand::CmdRelayConnect:
        // No LAN flag is passed on for a relay request, so a user new to the table starts with
        // OnLan 0.
        if (const auto push = ParseRelayConnectNotify(body))
            onConnectPush(push->addressee, push->user, 0, PeerLinkStateB::RelayRequested);
        return;
    case ServerCommand::CmdRelayReady: {
        const auto ready = ParseRelayReady(body);
        if (!ready)
            return;
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me || ready->addressee != me->UserNumber)
            return;
        FriendRecord* f = m_engine.friends().findByNumber(ready->friendNumber);
        if (f && f->LinkStateA == PeerLinkStateA::WaitRelayReady) {
            // Target and state change under one lock, so whoever sees RelayReady under it also
            // finds the target.
            f->RelayTargetA = ready->relay;
            f->LinkStateA = PeerLinkStateA::RelayReady;
        }
        return;
    }
    // Searches by id and by criteria share one parser and one store; only first and further pages
    // are told apart.
    case ServerCommand::CmdUserSearchReply:
    case ServerCommand::CmdIdSearchReply:
        onSearchReply(body, true);
        return;
    case ServerCommand::CmdUserSearchMoreReply:
    case ServerCommand::CmdIdSearchMoreReply:
        onSearchReply(body, false);
        return;
    case ServerCommand::CmdChangePasswordReply: {
        const auto reply = ParseChangePasswordReply(body);
        // With the password dialog closed, the result has no receiver and is dropped.
        if (reply && m_engine.IsDialogOpen(Engine::Dialog::Password))
            m_engine.ui().post(UiMsg::WM_PASSWORD_RESULT, reply->result, 0);
        return;
    }
    default:
        return;
    }
}

// Stores the user number, asks about a new version if the reply says so, and then either hands the
// result to an open login dialog or completes an automatic login itself.
void ServerLink::onLoginReply(const LoginReply& reply)
{
    {
        EngineLockGuard guard(m_engine.lock());
        LocalUserRecord* me = m_engine.localUser();
        // A repeated reply after the login is dropped, so it cannot change the number that later
        // replies are compared with.
        if (!me || m_engine.serverLinkState() == ServerLinkState::ServerLoggedIn)
            return;
        me->UserNumber = reply.userNumber;
    }
    if (reply.newVersion == 1 && ui.AskNewVersion) {
        // The box waits for the user; no further reply is handled meanwhile.
        m_transport->pauseReading(true);
        // The engine lock was released with the block above, so other threads can take it while
        // the box is open.
        const bool ok = ui.AskNewVersion();
        m_transport->pauseReading(false);
        if (ok && ui.OpenHomePage)
            ui.OpenHomePage();
    }
    // With the dialog open the result goes there, and this method changes neither the own id nor
    // the link state.
    if (m_engine.IsDialogOpen(Engine::Dialog::Login)) {
        m_engine.ui().send(UiMsg::WM_LOGIN_RESULT, reply.result, 0);
    } else if (reply.result == static_cast<std::uint8_t>(LoginResult::Ok)) {
        {
            EngineLockGuard guard(m_engine.lock());
            LocalUserRecord* me = m_engine.localUser();
            // Cleared first, so that no end of a longer earlier id can remain behind a shorter
            // one.
            me->UserId = UserIdBytes{};
            WideToUserId(std::u16string_view(m_loginUserId).substr(0, kUserIdMaxLength),
                         me->UserId);
        }
        // Set only after the id is in place, so whoever sees ServerLoggedIn finds the new id; the
        // NAT test follows the state change.
        m_engine.setServerLinkState(ServerLinkState::ServerLoggedIn);
        NatTest::StartAfterLogin(m_engine);
        m_engine.uiRequests.StatusTextRequest.put(0);
        Log(LogLevel::Info, "link", "logged in");
    } else if (ui.AutomaticLoginRefused) {
        ui.AutomaticLoginRefused(reply.result);
    }
    m_engine.EverLoggedIn = 1;
}

void ServerLink::onSearchReply(std::span<const std::uint8_t> body, bool firstPage)
{
    const auto reply = ParseSearchReply(body);
    if (!reply)
        return;
    {
        // Released before the store is touched, so the engine lock and the store's mutex are not
        // nested here.
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me || reply->addressee != me->UserNumber)
            return;
    }
    // A first page without results only empties the table. The window is told how many
    // entries were stored, never the count the reply announced.
    const std::size_t n =
        firstPage
            ? m_search.storeFirstPage(reply->entries)
            : (reply->count == reply->entries.size() ? m_search.storeMorePage(reply->entries) : 0);
    // Zero means an empty first page or a further page that was refused. A further page that
    // announces 9 entries but yields 8 is refused whole.
    if (n == 0)
        return;
    // Posted after storing, so the window finds the page in its snapshot. The number is for this
    // page, not the total: 100 kept and then 9 more gives 9.
    m_engine.ui().post(UiMsg::WM_SEARCH_RESULTS, n, 0);
}

} // namespace norvelo
