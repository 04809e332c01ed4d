// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverlink/server_link.h"

#include "engine/nat_rules.h"
#include "engine/user_id.h"
#include "platform/log.h"
#include "platform/secure_zero.h"

#include <cstring>

namespace norvelo {

namespace {

// Runs the client's end of the command connection: it connects, cuts the incoming stream into
// frames, sends encoded commands and plans new attempts after a loss. Transport callbacks drive
// it: onConnected opens the UDP socket and reports the link up, while onConnectFailed and linkLost
// lead to scheduleReconnect, whose timer calls ReconnectServer and so Connect. Request methods
// build their body under the engine lock, release it and then go through SendServerCommand, which
// writes under a mutex of its own. Once m_shutDown is set, no new attempt starts.
constexpr const char* kTag = "link";

} // namespace

ServerLink::ServerLink(Engine& engine, std::unique_ptr<StreamTransport> transport,
                       ServerLinkConfig config)
    : m_engine(engine)
    , m_transport(std::move(transport))
    , m_config(std::move(config))
{
    // scheduleReconnect picks a delay by index and needs at least one entry; an empty list would
    // be read out of range.
    if (m_config.reconnectDelays.empty())
        m_config.reconnectDelays.push_back(std::chrono::seconds(5));
}

ServerLink::~ServerLink()
{
    m_shutDown = true;
    if (m_reconnectTimer && m_engine.reactor().isReactorThread())
        m_engine.reactor().cancelTimer(m_reconnectTimer);
    m_transport->close();
}

void ServerLink::install()
{
    // The hooks hold a bare this, so they may be called only while this object lives.
    auto& h = m_engine.hooks;
    h.ServerLinkStart = [this] { return Connect(); };
    h.ServerLinkShutdown = [this] { Shutdown(); };
    h.StopReconnectTimer = [this] { StopReconnectTimer(); };
    h.SendServerKeepAlive = [this] { SendServerKeepAlive(); };
    h.RequestFriendInfo = [this](const UserIdBytes& id) { RequestFriendInfo(id); };
    h.QueryFriendNatType = [this](std::uint32_t number) { QueryFriendNatType(number); };
    h.RequestDirectConnect = [this](const UserIdBytes& id) { RequestDirectConnect(id); };
    h.RequestRelayConnect = [this](const UserIdBytes& id) { RequestRelayConnect(id); };
}

// ---------------------------------------------------------------- connecting

bool ServerLink::Connect()
{
    if (m_shutDown)
        return false;
    // A fresh decoder drops a partial frame or a failed state left from the previous connection,
    // which would otherwise spoil the first frames of the new one.
    m_decoder = FrameDecoder{};
    m_connected = false;
    const sockaddr_in& to = m_engine.config().servers.commandLink;
    Log(LogLevel::Info, kTag, "connecting to " + FormatAddress(to));
    // A true result does not mean the link is up; m_connected changes only when onConnected
    // arrives.
    return m_transport->connect(to, *this);
}

void ServerLink::onConnected()
{
    m_connected = true;
    // The delay series starts over, so the next loss waits the first delay again.
    m_reconnectAttempt = 0;
    // Only a link that was lost or is connecting goes on. A retry after a failed connect passes
    // because ReconnectServer has replaced ServerConnectFailed with ServerConnecting.
    const auto state = m_engine.serverLinkState();
    if (state != ServerLinkState::ServerLost && state != ServerLinkState::ServerConnecting)
        return;
    {
        // The lock covers just the own record and is released before the socket is opened. An
        // address that cannot be found is stored as 0.
        EngineLockGuard guard(m_engine.lock());
        if (LocalUserRecord* me = m_engine.localUser())
            me->LocalIp = LocalAddressTowards(m_engine.primaryServer()).value_or(0);
    }
    // Opened before ServerUp is set, so whoever sees that state or gets the message finds the
    // opening already attempted.
    m_engine.OpenUdpSocket();
    m_engine.setServerLinkState(ServerLinkState::ServerUp);
    Log(LogLevel::Info, kTag, "command link up");
    m_engine.ui().post(UiMsg::WM_SERVER_LINK_UP, 0, 0);
}

void ServerLink::onConnectFailed()
{
    m_connected = false;
    Log(LogLevel::Warning, kTag, "cannot reach the server");
    // The timer's handler reconnects only from ServerLost or ServerConnectFailed, so without this
    // state the retry would come to nothing.
    m_engine.setServerLinkState(ServerLinkState::ServerConnectFailed);
    // A server that is down for a while is tried again, as after a loss.
    scheduleReconnect();
}

void ServerLink::onData(std::span<const std::uint8_t> data)
{
    m_decoder.feed(data);
    // One chunk can complete several frames or none, so frames are taken until the decoder has no
    // more to give.
    while (auto frame = m_decoder.next()) {
        OnServerReply(frame->command, frame->body);
        if (!m_connected)
            return; // a reply handler went offline
    }
    if (m_decoder.failed()) {
        Log(LogLevel::Warning, kTag, "unreadable frame from the server; dropping the link");
        m_transport->close();
        // Called directly so that an unreadable stream takes the same path as a loss: new token,
        // ServerLost, retry.
        onClosed();
    }
}

void ServerLink::onClosed()
{
    m_connected = false;
    Log(LogLevel::Warning, kTag, "command link lost");
    linkLost();
}

// Common end of a lost connection, an unreadable stream and a chosen close. The state is set
// before the retry is planned; with PresenceChoice 0 the state still changes, but no timer is
// armed.
void ServerLink::linkLost()
{
    m_engine.uiRequests.StatusTextRequest.put(4);
    advanceNatToken();
    m_engine.setServerLinkState(ServerLinkState::ServerLost);
    scheduleReconnect();
}

// Moves the token on after a loss. Below 65500 it counts up by one, so 3000 becomes 3001. From
// 65500 on it restarts at the UDP port, say 40000, or at 2500 if the port is itself 65500 or more,
// so the restart value is below the limit.
void ServerLink::advanceNatToken()
{
    EngineLockGuard guard(m_engine.lock());
    const std::uint32_t nPort = m_engine.udpPort();
    if (m_engine.NatToken < 65500)
        ++m_engine.NatToken;
    else
        m_engine.NatToken = nPort >= 65500 ? 2500 : nPort;
}

void ServerLink::scheduleReconnect()
{
    if (m_shutDown)
        return;
    {
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me || me->PresenceChoice == 0 || !m_engine.retryTable())
            return;
    }
    m_reconnectPending = true;
    // Replaces a timer that is still waiting, so at most one attempt is due. This cancels the
    // timer alone and leaves m_reconnectPending set.
    StopReconnectTimer();
    const auto& delays = m_config.reconnectDelays;
    // The attempt number is capped at the last index. With the five default delays, attempts 0 to
    // 4 wait 5, 10, 20, 40 and 60 seconds; attempt 5 gives min(5, 4) = 4 and waits 60 again.
    const auto delay = delays[std::min(m_reconnectAttempt, delays.size() - 1)];
    ++m_reconnectAttempt;
    m_reconnectTimer = m_engine.reactor().singleShot(delay, [this] {
        // The timer has fired, so its id is forgotten before a further scheduleReconnect could try
        // to cancel it.
        m_reconnectTimer = 0;
        if (!m_reconnectPending)
            return;
        m_reconnectPending = false;
        // The link may have changed state during the delay; only one that is still lost or failed
        // is tried again.
        const auto state = m_engine.serverLinkState();
        if (state == ServerLinkState::ServerLost || state == ServerLinkState::ServerConnectFailed)
            ReconnectServer();
    });
}

// Zeroing the id makes a second call harmless. The pending flag is left to the caller.
void ServerLink::StopReconnectTimer()
{
    if (m_reconnectTimer) {
        m_engine.reactor().cancelTimer(m_reconnectTimer);
        m_reconnectTimer = 0;
    }
}

void ServerLink::StartReconnectTimer()
{
    m_reconnectAttempt = 0;
    scheduleReconnect();
}

bool ServerLink::ReconnectServer()
{
    {
        EngineLockGuard guard(m_engine.lock());
        if (!m_engine.retryTable())
            return false;
    }
    // An attempt that cannot even start moves on to the next delay. The state stays as it was, so
    // the timer's check passes again; after Shutdown, scheduleReconnect returns at once and the
    // series ends.
    if (!Connect()) {
        scheduleReconnect();
        return false;
    }
    m_engine.setServerLinkState(ServerLinkState::ServerConnecting);
    return true;
}

void ServerLink::CloseServerConnection()
{
    StopReconnectTimer();
    // With the flag down, a timer callback that still runs does nothing.
    m_reconnectPending = false;
    m_transport->close();
    m_connected = false;
    // The close is reported like a loss, after this call, so that going online again finds
    // the link lost and reconnects.
    m_engine.reactor().post([this] {
        // Tested when the task runs, not when it is posted, because Shutdown may come in between.
        if (!m_shutDown)
            linkLost();
    });
}

void ServerLink::Shutdown()
{
    // Set first, so that nothing the following steps lead to can arm a new timer.
    m_shutDown = true;
    StopReconnectTimer();
    m_transport->close();
    m_connected = false;
}

// ---------------------------------------------------------------- sending

int ServerLink::SendServerCommand(ServerCommand command, std::span<const std::uint8_t> body)
{
    // A body that cannot be framed ends here, before the transport is touched.
    auto frame = EncodeFrame(ToWord(command), body);
    if (!frame)
        return 0;
    bool written;
    {
        // Commands come from several threads; the mutex lets one whole frame through at a time.
        // Encoding needs no lock, as the frame is local.
        std::lock_guard lock(m_commandMutex);
        written = m_transport->write(*frame);
    }
    // The frame is another copy of the password, so it is wiped whether or not the write
    // succeeded, and such a command is not logged.
    if (CarriesPassword(ToWord(command)))
        SecureZero(*frame);
    else
        Log(LogLevel::Debug, kTag,
            std::string("sent ") + std::string(ServerCommandName(ToWord(command))));
    return written ? 1 : 0;
}

// Takes the encoded body by value to own it and wipe it after sending. SendServerCommand wipes
// only the frame it made, and the caller still has to wipe the request structure.
int ServerLink::sendSecret(ServerCommand command, std::vector<std::uint8_t> body)
{
    const int sent = SendServerCommand(command, body);
    SecureZero(body);
    return sent;
}

// Calls build with the own record while the engine lock is held and sends after releasing it, so a
// slow write does not hold up the engine. Nothing is sent without an own record.
int ServerLink::withOwn(
    const std::function<std::vector<std::uint8_t>(const LocalUserRecord&)>& build,
    ServerCommand command)
{
    std::vector<std::uint8_t> body;
    {
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me)
            return 0;
        body = build(*me);
    }
    SendServerCommand(command, body);
    return 1;
}

// Like withOwn, but build also gets the friend's record. Both are read under one hold of the lock,
// so build must copy what it needs and keep no reference to either.
int ServerLink::friendRequest(
    const UserIdBytes& friendId, ServerCommand command,
    const std::function<std::vector<std::uint8_t>(const LocalUserRecord&, const FriendRecord&)>&
        build)
{
    std::vector<std::uint8_t> body;
    {
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me)
            return 0;
        const FriendRecord* f = m_engine.friends().find(friendId);
        if (!f)
            return 1;
        body = build(*me, *f);
    }
    SendServerCommand(command, body);
    return 1;
}

int ServerLink::SendCreateAccount(CreateAccountRequest request)
{
    // Overwrites whatever the caller put there. The request is a copy, so the password wiped below
    // is this copy's and not the caller's.
    request.clientVersion = kClientVersionCode;
    const int sent = sendSecret(ServerCommand::CmdCreateAccount, Encode(request));
    SecureZero(request.password);
    return sent;
}

int ServerLink::SendLogin(std::u16string_view userId, std::u16string_view password)
{
    {
        EngineLockGuard guard(m_engine.lock());
        // onLoginReply stores the user number in the own record and drops the reply without one,
        // so a login is not sent either.
        if (!m_engine.localUser())
            return 0;
    }
    LoginRequest request;
    // Cut to the same length as in onLoginReply, so that a long id is sent and stored in the same
    // form.
    WideToUserId(userId.substr(0, kUserIdMaxLength), request.userId);
    WideToUserId(password, request.password);
    const int sent = sendSecret(ServerCommand::CmdLogin, Encode(request));
    SecureZero(request.password);
    return sent;
}

int ServerLink::SendChangePassword(const PasswordBytes& oldPassword,
                                   const PasswordBytes& newPassword)
{
    ChangePasswordRequest request;
    {
        EngineLockGuard guard(m_engine.lock());
        const LocalUserRecord* me = m_engine.localUser();
        if (!me)
            return 0;
        request.ownNumber = me->UserNumber;
    }
    request.oldPassword = oldPassword;
    request.newPassword = newPassword;
    const int sent = sendSecret(ServerCommand::CmdChangePassword, Encode(request));
    // These are the copies made above; the caller's arrays are const here and remain the caller's
    // to wipe.
    SecureZero(request.oldPassword);
    SecureZero(request.newPassword);
    return sent;
}

int ServerLink::SendServerKeepAlive()
{
    return withOwn(
        [](const LocalUserRecord& me) {
            return Encode(KeepAlive{me.UserNumber, me.UserId});
        },
        ServerCommand::CmdKeepAlive);
}

// The answer comes back as CmdGetFriendInfo and counts only while the friend's LinkStateA is
// WaitFriendInfo.
int ServerLink::RequestFriendInfo(const UserIdBytes& friendId)
{
    return friendRequest(
        friendId, ServerCommand::CmdGetFriendInfo,
        [](const LocalUserRecord& me, const FriendRecord& f) {
            return Encode(GetFriendInfoRequest{me.UserNumber, f.UserNumber, f.UserId});
        });
}

// The answer is matched by number and taken only while that friend is in WaitNatType.
int ServerLink::QueryFriendNatType(std::uint32_t friendNumber)
{
    return withOwn(
        [friendNumber](const LocalUserRecord& me) {
            return Encode(NatTypeQuery{me.UserNumber, friendNumber});
        },
        ServerCommand::CmdNatTypeQuery);
}

int ServerLink::RequestDirectConnect(const UserIdBytes& friendId)
{
    return friendRequest(
        friendId, ServerCommand::CmdDirectConnect,
        [](const LocalUserRecord& me, const FriendRecord& f) {
            // Only an OnLan of exactly 1 is sent as 1; another value goes out as 0.
            return Encode(DirectConnectRequest{me.UserNumber, f.UserNumber, f.UserId,
                                               static_cast<std::uint8_t>(f.OnLan == 1 ? 1 : 0)});
        });
}

int ServerLink::RequestRelayConnect(const UserIdBytes& friendId)
{
    return friendRequest(friendId, ServerCommand::CmdRelayConnect,
                         [](const LocalUserRecord& me, const FriendRecord& f) {
                             return Encode(RelayConnectRequest{me.UserNumber, f.UserNumber});
                         });
}

int ServerLink::SendIdSearch(const UserIdBytes& userId)
{
    // Capturing by reference is sound because withOwn calls the lambda before it returns.
    return withOwn(
        [&](const LocalUserRecord& me) {
            return Encode(IdSearchRequest{me.UserNumber, userId});
        },
        ServerCommand::CmdIdSearch);
}

int ServerLink::SendUserSearch(const SearchCriteria& criteria)
{
    return withOwn(
        [&](const LocalUserRecord& me) {
            return Encode(UserSearchRequest{me.UserNumber, criteria});
        },
        ServerCommand::CmdUserSearch);
}

// The key is the newestKey() of the stored results. The reply is appended to them, while the reply
// to a first search replaces them.
int ServerLink::SendIdSearchMore(std::uint32_t continuationKey, const UserIdBytes& userId)
{
    return withOwn(
        [&](const LocalUserRecord& me) {
            return Encode(IdSearchMoreRequest{continuationKey, me.UserNumber, userId});
        },
        ServerCommand::CmdIdSearchMore);
}

int ServerLink::SendUserSearchMore(std::uint32_t continuationKey, const SearchCriteria& criteria)
{
    return withOwn(
        [&](const LocalUserRecord& me) {
            // The fields are filled by position and the key stands before the own number here, so
            // a swap could pass the compiler unnoticed.
            return Encode(UserSearchMoreRequest{continuationKey, me.UserNumber, criteria});
        },
        ServerCommand::CmdUserSearchMore);
}

} // namespace norvelo
