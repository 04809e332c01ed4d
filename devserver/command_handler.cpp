// SPDX-License-Identifier: GPL-3.0-or-later
// The devserver's command link: accounts, login, the friend look-up and the set-up of direct
// and relayed links between two logged-in clients, search and password change.

#include "devserver/dev_server.h"
#include "devserver/net_address.h"
#include "devserver/user_search.h"
#include "platform/log.h"
#include "protocol/wire.h"

#include <algorithm>

namespace norvelo::devserver {

namespace {

void logInfo(const std::string& m)
{
    Log(LogLevel::Info, "devserver", m);
}
void logDebug(const std::string& m)
{
    Log(LogLevel::Debug, "devserver", m);
}

std::string idText(const UserIdBytes& id)
{
    return wire::fieldText(id);
}

// Both replies that carry a FriendInfo use this status. A friend who cannot be reached is not
// reported with another value: the look-up then sends no reply.
constexpr std::uint8_t kStatusOnline = 1;

} // namespace

// serve() calls this once for each complete frame. The handlers only queue replies through send();
// these leave in endTurn(), after the turn's account writes are committed. A send() that overflows
// a client's queue marks that session as closing but does not free it; reap() does that later in
// the turn, so the Session references stay valid throughout a handler.
void DevServer::onFrame(Session& s, const Frame& frame)
{
    const Body body(frame.body);
    const auto command = static_cast<ServerCommand>(frame.command);
    // Bodies are never logged: three of the commands carry passwords.
    logDebug("connection " + std::to_string(s.id) + ": " +
             std::string(ServerCommandName(frame.command)) + ", " + std::to_string(body.size()) +
             " bytes");
    // These two commands come before the login check because a new client has no user number yet.
    // Both also count against the hashing time of a turn, so a further command that hashes a
    // password must be added to hashesAPassword() as well.
    switch (command) {
    case ServerCommand::CmdCreateAccount:
        return onCreateAccount(s, body);
    case ServerCommand::CmdLogin:
        return onLogin(s, body);
    default:
        break;
    }
    // The number is 0 until a login succeeds, and goes back to 0 when the same user logs in on
    // another connection. Such a connection stays open and can still create an account or log in.
    if (s.number == 0) {
        logDebug("connection " + std::to_string(s.id) + " is not logged in; command ignored");
        return;
    }
    switch (command) {
    case ServerCommand::CmdKeepAlive:
        return onKeepAlive(s, body);
    case ServerCommand::CmdGetFriendInfo:
        return onGetFriendInfo(s, body);
    case ServerCommand::CmdDirectConnect:
        return onDirectConnect(s, body);
    case ServerCommand::CmdNatTypeQuery:
        return onNatTypeQuery(s, body);
    case ServerCommand::CmdNatTypeAnswer:
        return onNatTypeAnswer(s, body);
    case ServerCommand::CmdRelayConnect:
        return onRelayConnect(s, body);
    // The four searches share one handler, which needs the command word to choose the parser, the
    // page limit and the reply command.
    case ServerCommand::CmdUserSearch:
    case ServerCommand::CmdIdSearch:
    case ServerCommand::CmdUserSearchMore:
    case ServerCommand::CmdIdSearchMore:
        return onSearch(s, frame.command, body);
    case ServerCommand::CmdChangePassword:
        return onChangePassword(s, body);
    default:
        logInfo("connection " + std::to_string(s.id) + ": command " +
                std::to_string(frame.command) + " is not one the server takes; ignored");
    }
}

namespace {
// Returns void so that a handler can leave with it in one statement. The client gets no reply and
// its connection stays open.
void shortBody(std::uint64_t id, std::uint16_t command, std::size_t size)
{
    logInfo("connection " + std::to_string(id) + ": " + std::string(ServerCommandName(command)) +
            " with a short body (" + std::to_string(size) + " bytes); ignored");
}
} // namespace

// Creating an account does not log the connection in: s.number stays as it was, and the client has
// to send a login of its own.
void DevServer::onCreateAccount(Session& s, Body body)
{
    auto request = ParseCreateAccountRequest(body);
    if (!request)
        return shortBody(s.id, ToWord(ServerCommand::CmdCreateAccount), body.size());
    const std::string id = idText(request->userId);
    AccountResult result = AccountResult::Refused;
    switch (m_accounts->create(*request)) {
    case AccountStore::CreateOutcome::Created:
        result = AccountResult::Created;
        // If the commit at the turn's end fails, endTurn() drops the connections listed here
        // before their queued replies are flushed. Without this entry the client would be told of
        // an account that was rolled back.
        m_writers.push_back(s.id);
        break;
    case AccountStore::CreateOutcome::Exists:
        result = AccountResult::IdExists;
        break;
    // The client sees one answer for both cases, so it cannot tell an unacceptable request from a
    // failed write.
    case AccountStore::CreateOutcome::Invalid:
    case AccountStore::CreateOutcome::Failed:
        result = AccountResult::Refused;
        break;
    }
    // The id comes straight from the client, so it is written to the log only once it is known to
    // be lower-case letters and digits.
    logInfo("account " + (IsValidUserId(id) ? id : std::string("(invalid id)")) + ": " +
            (result == AccountResult::Created    ? "created"
             : result == AccountResult::IdExists ? "id exists"
                                                 : "refused"));
    send(s, CreateAccountReply{static_cast<std::uint8_t>(result)});
}

// A failed attempt changes nothing on the connection: if it was logged in before, that login goes
// on. Only after the password has matched and the profile is loaded are the old login and the
// look-up maps touched.
void DevServer::onLogin(Session& s, Body body)
{
    auto request = ParseLoginRequest(body);
    if (!request)
        return shortBody(s.id, ToWord(ServerCommand::CmdLogin), body.size());
    const std::string id = idText(request->userId);
    AccountStore::LoginOutcome outcome;
    // An invalid id skips the store, and the outcome keeps its defaults: NoSuchUser and number 0.
    if (IsValidUserId(id))
        outcome = m_accounts->login(id, PasswordText(request->password));
    LoginReply reply;
    reply.result = static_cast<std::uint8_t>(outcome.result);
    // Set for failed logins too. With a minimum of 5, version 4 gives 1 and version 5 gives 0.
    reply.newVersion = request->clientVersion < m_config.minClientVersion ? 1 : 0;
    std::optional<AccountProfile> profile;
    if (outcome.result == LoginResult::Ok)
        profile = m_accounts->byNumber(outcome.number);
    // The password can match and the profile still fail to load. That is answered as NoSuchUser,
    // since the session cannot be set up without a profile.
    if (!profile) {
        if (outcome.result == LoginResult::Ok)
            reply.result = static_cast<std::uint8_t>(LoginResult::NoSuchUser);
        logInfo("login " + (IsValidUserId(id) ? id : std::string("(invalid id)")) + ": " +
                (reply.result == static_cast<std::uint8_t>(LoginResult::BadPassword)
                     ? "wrong password"
                     : "no such user"));
        send(s, reply);
        return;
    }
    // A new login on this connection ends the one before; a login elsewhere moves the user.
    leaveHosts(s);
    // This has to run before s.profile is replaced, because the old user id is the key to erase.
    // The pointer comparison keeps an entry that belongs to a different session.
    if (auto mine = m_byNumber.find(s.number); mine != m_byNumber.end() && mine->second == &s) {
        m_byNumber.erase(mine);
        m_numberById.erase(s.profile.userId);
    }
    // online() gives null for a session that is closing. Its map entry is then simply overwritten
    // below, and the pointer check in reap() keeps the new entry from being erased with the old
    // session.
    if (Session* other = online(outcome.number); other && other != &s) {
        logInfo(id + " logged in again elsewhere; connection " + std::to_string(other->id) +
                " is logged out");
        leaveHosts(*other);
        // With number 0 the other session no longer owns the map entries, so reap() leaves them to
        // this one. Its connection is neither closed nor told.
        other->number = 0;
    }
    s.number = outcome.number;
    s.profile = *profile;
    // Addresses learned under the earlier login must not be handed out for this user. They are
    // cleared before enterHosts(), which therefore counts the TCP peer's address in both places,
    // raising that host's count by 2.
    s.udpFirst.reset();
    s.udpSecond.reset();
    s.lanIp = s.lanPort = 0;
    m_byNumber[s.number] = &s;
    m_numberById[s.profile.userId] = s.number;
    enterHosts(s);
    reply.userNumber = s.number;
    logInfo("login " + id + ": ok, number " + std::to_string(s.number) + " on connection " +
            std::to_string(s.id));
    send(s, reply);
}

// A valid keep-alive gets no reply and changes nothing here; a mismatch is only logged.
void DevServer::onKeepAlive(Session& s, Body body)
{
    auto m = ParseKeepAlive(body);
    if (!m)
        return shortBody(s.id, ToWord(ServerCommand::CmdKeepAlive), body.size());
    if (m->ownNumber != s.number || idText(m->ownId) != s.profile.userId)
        logInfo("connection " + std::to_string(s.id) + ": keep-alive for another user; ignored");
}

// Builds what one client is told about another. Without a first UDP address the public fields keep
// their defaults, so callers check hasUdpAddress() before they pass a record on.
UserRecordFields DevServer::userRecord(const Session& s) const
{
    UserRecordFields u;
    u.userNumber = s.number;
    if (s.udpFirst) {
        u.publicIp = IpWord(*s.udpFirst);
        u.publicPort = PortWord(*s.udpFirst);
    }
    u.lanIp = s.lanIp;
    u.lanPort = s.lanPort;
    // At most 16 bytes are copied; a 5-letter id fills the first 5 and leaves the rest as
    // initialised.
    std::copy_n(s.profile.userId.begin(), std::min<std::size_t>(s.profile.userId.size(), 16),
                u.userId.begin());
    u.name = s.profile.name;
    u.birthday = s.profile.birthday;
    u.sex = s.profile.sex;
    u.language = s.profile.language;
    u.phone = s.profile.phone;
    u.mail = s.profile.mail;
    return u;
}

void DevServer::onGetFriendInfo(Session& s, Body body)
{
    auto m = ParseGetFriendInfoRequest(body);
    if (!m)
        return shortBody(s.id, ToWord(ServerCommand::CmdGetFriendInfo), body.size());
    if (m->ownNumber != s.number)
        return logInfo("connection " + std::to_string(s.id) +
                       ": friend look-up in another "
                       "user's name; ignored");
    const std::string wanted = idText(m->friendId);
    // The look-up takes two steps, from id to number and from number to session, so that online()
    // can filter out a session that is closing.
    const auto found = m_numberById.find(wanted);
    Session* f = found == m_numberById.end() ? nullptr : online(found->second);
    // Only a user whose UDP address is known can be reached; the asker tries again later.
    if (!f || f == &s || !hasUdpAddress(*f)) {
        logDebug(s.profile.userId + " looks up " + wanted + ": not reachable now");
        return;
    }
    logInfo(s.profile.userId + " looks up " + wanted);
    send(s, ServerCommand::CmdGetFriendInfo,
         Encode(FriendInfo{s.number, kStatusOnline, userRecord(*f)}));
}

void DevServer::onDirectConnect(Session& s, Body body)
{
    auto m = ParseDirectConnectRequest(body);
    if (!m)
        return shortBody(s.id, ToWord(ServerCommand::CmdDirectConnect), body.size());
    Session* f = online(m->friendNumber);
    // The friend's number and id must name the same logged-in user. The null test on f has to stay
    // ahead of the tests that dereference it.
    if (m->ownNumber != s.number || !f || f == &s || f->profile.userId != idText(m->friendId) ||
        !hasUdpAddress(s) || !hasUdpAddress(*f))
        return logInfo("connection " + std::to_string(s.id) + ": direct set-up refused");
    logInfo("direct set-up " + s.profile.userId + " -> " + f->profile.userId);
    send(s, ServerCommand::CmdDirectConnectReply,
         Encode(FriendInfo{s.number, kStatusOnline, userRecord(*f)}));
    // Each side receives the other's record, addressed to its own number, so both know where to
    // send. The asker's LAN flag is passed on unchanged.
    send(*f, DirectConnectNotify{m->lanFlag, f->number, userRecord(s)});
}

void DevServer::onNatTypeQuery(Session& s, Body body)
{
    auto m = ParseNatTypeQuery(body);
    if (!m)
        return shortBody(s.id, ToWord(ServerCommand::CmdNatTypeQuery), body.size());
    Session* f = online(m->addresseeNumber);
    // The asker named in the message must be the sender, so the addressee can rely on that number
    // when it answers. The message then goes on as it was parsed.
    if (m->askerNumber != s.number || !f || f == &s)
        return logDebug("NAT-type query not forwarded");
    send(*f, *m);
}

void DevServer::onNatTypeAnswer(Session& s, Body body)
{
    auto m = ParseNatTypeAnswer(body);
    if (!m)
        return shortBody(s.id, ToWord(ServerCommand::CmdNatTypeAnswer), body.size());
    Session* f = online(m->askerNumber);
    // The mirror of the query: here the sender must be the answerer, and the asker is the one who
    // receives it.
    if (m->answererNumber != s.number || !f || f == &s)
        return logDebug("NAT-type answer not forwarded");
    send(*f, *m);
}

void DevServer::onRelayConnect(Session& s, Body body)
{
    auto m = ParseRelayConnectRequest(body);
    if (!m)
        return shortBody(s.id, ToWord(ServerCommand::CmdRelayConnect), body.size());
    Session* f = online(m->friendNumber);
    // Only the asker needs a known UDP address, because only its record is sent. The friend's may
    // still be missing.
    if (m->ownNumber != s.number || !f || f == &s || !hasUdpAddress(s))
        return logInfo("connection " + std::to_string(s.id) + ": relay set-up refused");
    logInfo("relay set-up " + s.profile.userId + " -> " + f->profile.userId);
    // The key is ordered, asker first, so A to B and B to A are separate entries. Asking again
    // renews the time; expire() removes entries older than 30 seconds.
    m_pendingRelays[{s.number, f->number}] = Clock::now();
    send(*f, RelayConnectNotify{f->number, userRecord(s)});
    // The friend may have set up its side of the relay already.
    if (f->udpSecond)
        maybeRelayReady(f->number, s.number);
}

// The switch only parses and sets up the search; the checks, the scan and the reply are common to
// all four commands. First pages start at account 0 with the configured limit, further pages start
// after the client's continuation key with the fixed one.
void DevServer::onSearch(Session& s, std::uint16_t command, Body body)
{
    std::uint32_t own = 0;
    // The scan takes numbers strictly above this, so a key of 40 resumes at account 41 or the next
    // that matches.
    std::uint32_t after = 0;
    std::size_t limit = kMaxMorePageResults;
    ServerCommand replyCommand{};
    std::function<bool(const AccountProfile&)> match;
    // Taken once, so that every account in a scan is measured against the same day.
    const Today today = Today::now();
    switch (static_cast<ServerCommand>(command)) {
    case ServerCommand::CmdIdSearch:
        if (auto m = ParseIdSearchRequest(body)) {
            own = m->ownNumber;
            limit = m_config.firstPageLimit;
            replyCommand = ServerCommand::CmdIdSearchReply;
            // The id is copied into the lambda because the parsed request ends with this block,
            // while match is called later by scan().
            match = [id = m->userId](const AccountProfile& a) { return MatchesIdSearch(a, id); };
        }
        break;
    case ServerCommand::CmdIdSearchMore:
        if (auto m = ParseIdSearchMoreRequest(body)) {
            own = m->ownNumber;
            after = m->continuationKey;
            replyCommand = ServerCommand::CmdIdSearchMoreReply;
            match = [id = m->userId](const AccountProfile& a) { return MatchesIdSearch(a, id); };
        }
        break;
    case ServerCommand::CmdUserSearch:
        if (auto m = ParseUserSearchRequest(body)) {
            own = m->ownNumber;
            limit = m_config.firstPageLimit;
            replyCommand = ServerCommand::CmdUserSearchReply;
            match = [c = m->criteria, today](const AccountProfile& a) {
                return MatchesCriteria(a, c, today);
            };
        }
        break;
    case ServerCommand::CmdUserSearchMore:
        if (auto m = ParseUserSearchMoreRequest(body)) {
            own = m->ownNumber;
            after = m->continuationKey;
            replyCommand = ServerCommand::CmdUserSearchMoreReply;
            match = [c = m->criteria, today](const AccountProfile& a) {
                return MatchesCriteria(a, c, today);
            };
        }
        break;
    default:
        return;
    }
    // match is set only when parsing succeeded, so an empty one means a short body.
    if (!match)
        return shortBody(s.id, command, body.size());
    if (own != s.number)
        return logInfo("connection " + std::to_string(s.id) +
                       ": search in another user's name; "
                       "ignored");
    SearchReply reply;
    reply.addressee = s.number;
    for (const AccountProfile& a : m_accounts->scan(after, limit, match))
        reply.entries.push_back(ToSearchEntry(a));
    // The count is cut to one byte, so it agrees with the entries only up to 255; 256 would be
    // sent as 0. Both page limits have to stay within that.
    reply.count = static_cast<std::uint8_t>(reply.entries.size());
    logInfo(s.profile.userId + ": " + std::string(ServerCommandName(command)) + ", " +
            std::to_string(reply.entries.size()) + " results");
    // A search without results is answered too, with a count of 0.
    send(s, replyCommand, Encode(reply));
}

void DevServer::onChangePassword(Session& s, Body body)
{
    auto m = ParseChangePasswordRequest(body);
    if (!m)
        return shortBody(s.id, ToWord(ServerCommand::CmdChangePassword), body.size());
    if (m->ownNumber != s.number)
        return logInfo("connection " + std::to_string(s.id) +
                       ": password change for another "
                       "user; ignored");
    const PasswordResult result = m_accounts->changePassword(s.number, PasswordText(m->oldPassword),
                                                             PasswordText(m->newPassword));
    // As with a new account, the reply must not go out if the commit fails, so this connection is
    // listed to be dropped in that case. Other results wrote nothing that needs it.
    if (result == PasswordResult::Changed)
        m_writers.push_back(s.id);
    logInfo("password change for " + s.profile.userId + ": " +
            (result == PasswordResult::Changed      ? "changed"
             : result == PasswordResult::BadCurrent ? "wrong current password"
                                                    : "failed"));
    send(s, ChangePasswordReply{s.number, static_cast<std::uint8_t>(result)});
}

} // namespace norvelo::devserver
