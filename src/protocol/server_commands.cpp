// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/server_commands.h"

#include "protocol/wire.h"

#include <algorithm>
#include <cstring>

namespace norvelo {

namespace {

template <std::size_t N>
void put(wire::Writer& w, std::size_t offset, const std::array<std::uint8_t, N>& field)
{
    w.bytes(offset, field);
}

template <std::size_t N>
void get(const wire::Reader& r, std::size_t offset, std::array<std::uint8_t, N>& field)
{
    field = r.bytes<N>(offset);
}

// A user record's fields from the user number on, starting at `at`. The push 21130 leaves out
// the status byte, so the same fields sit one byte further forward there; `at` is where the
// user number goes.
void putUser(wire::Writer& w, std::size_t at, const UserRecordFields& u)
{
    w.u32(at + 0, u.userNumber);
    w.raw32(at + 4, u.publicIp);
    w.raw32(at + 8, u.publicPort);
    w.raw32(at + 12, u.lanIp);
    w.raw32(at + 16, u.lanPort);
    put(w, at + 20, u.userId);
    put(w, at + 36, u.name);
    w.u32(at + 100, u.birthday);
    w.u8(at + 104, u.sex);
    w.u8(at + 105, u.language);
    put(w, at + 106, u.phone);
    put(w, at + 122, u.mail);
}

UserRecordFields getUser(const wire::Reader& r, std::size_t at)
{
    UserRecordFields u;
    u.userNumber = r.u32(at + 0);
    u.publicIp = r.raw32(at + 4);
    u.publicPort = r.raw32(at + 8);
    u.lanIp = r.raw32(at + 12);
    u.lanPort = r.raw32(at + 16);
    get(r, at + 20, u.userId);
    get(r, at + 36, u.name);
    u.birthday = r.u32(at + 100);
    u.sex = r.u8(at + 104);
    u.language = r.u8(at + 105);
    get(r, at + 106, u.phone);
    get(r, at + 122, u.mail);
    return u;
}

// Search criteria in both request layouts: the more-request puts the key in front, so its
// fields sit four bytes further on.
void putCriteria(wire::Writer& w, std::size_t at, const SearchCriteria& c)
{
    put(w, at + 0, c.userId);
    put(w, at + 16, c.name);
    w.u8(at + 80, c.sexCode);
    w.u8(at + 81, c.ageCode);
    put(w, at + 82, c.phone);
    w.u8(at + 98, c.languageCode);
}

SearchCriteria getCriteria(const wire::Reader& r, std::size_t at)
{
    SearchCriteria c;
    get(r, at + 0, c.userId);
    get(r, at + 16, c.name);
    c.sexCode = r.u8(at + 80);
    c.ageCode = r.u8(at + 81);
    get(r, at + 82, c.phone);
    c.languageCode = r.u8(at + 98);
    return c;
}

void putEntry(wire::Writer& w, std::size_t at, const SearchResultEntry& e)
{
    w.u32(at + 0, e.continuationKey);
    put(w, at + 4, e.userId);
    put(w, at + 20, e.name);
    w.u32(at + 84, e.birthday);
    w.u8(at + 88, e.sex);
    w.u8(at + 89, e.language);
    put(w, at + 90, e.phone);
}

SearchResultEntry getEntry(const wire::Reader& r, std::size_t at)
{
    SearchResultEntry e;
    e.continuationKey = r.u32(at + 0);
    get(r, at + 4, e.userId);
    get(r, at + 20, e.name);
    e.birthday = r.u32(at + 84);
    e.sex = r.u8(at + 88);
    e.language = r.u8(at + 89);
    get(r, at + 90, e.phone);
    return e;
}

template <typename T> bool longEnough(Body body)
{
    return body.size() >= T::kSize;
}

} // namespace

std::string_view ServerCommandName(std::uint16_t command)
{
    switch (static_cast<ServerCommand>(command)) {
    case ServerCommand::CmdCreateAccount:
        return "CmdCreateAccount";
    case ServerCommand::CmdCreateAccountReply:
        return "CmdCreateAccountReply";
    case ServerCommand::CmdLogin:
        return "CmdLogin";
    case ServerCommand::CmdLoginReply:
        return "CmdLoginReply";
    case ServerCommand::CmdDirectConnect:
        return "CmdDirectConnect";
    case ServerCommand::CmdDirectConnectReply:
        return "CmdDirectConnectReply";
    case ServerCommand::CmdDirectConnectNotify:
        return "CmdDirectConnectNotify";
    case ServerCommand::CmdKeepAlive:
        return "CmdKeepAlive";
    case ServerCommand::CmdGetFriendInfo:
        return "CmdGetFriendInfo";
    case ServerCommand::CmdNatTypeQuery:
        return "CmdNatTypeQuery";
    case ServerCommand::CmdNatTypeAnswer:
        return "CmdNatTypeAnswer";
    case ServerCommand::CmdRelayConnect:
        return "CmdRelayConnect";
    case ServerCommand::CmdRelayReady:
        return "CmdRelayReady";
    case ServerCommand::CmdUserSearch:
        return "CmdUserSearch";
    case ServerCommand::CmdIdSearch:
        return "CmdIdSearch";
    case ServerCommand::CmdUserSearchReply:
        return "CmdUserSearchReply";
    case ServerCommand::CmdIdSearchReply:
        return "CmdIdSearchReply";
    case ServerCommand::CmdUserSearchMore:
        return "CmdUserSearchMore";
    case ServerCommand::CmdIdSearchMore:
        return "CmdIdSearchMore";
    case ServerCommand::CmdUserSearchMoreReply:
        return "CmdUserSearchMoreReply";
    case ServerCommand::CmdIdSearchMoreReply:
        return "CmdIdSearchMoreReply";
    case ServerCommand::CmdChangePassword:
        return "CmdChangePassword";
    case ServerCommand::CmdChangePasswordReply:
        return "CmdChangePasswordReply";
    }
    return "unknown";
}

bool CarriesPassword(std::uint16_t command)
{
    return command == ToWord(ServerCommand::CmdCreateAccount) ||
           command == ToWord(ServerCommand::CmdLogin) ||
           command == ToWord(ServerCommand::CmdChangePassword);
}

std::optional<PasswordBytes> MakePasswordField(std::string_view text)
{
    if (text.empty() || text.size() > PasswordBytes{}.size())
        return std::nullopt;
    PasswordBytes field{};
    std::memcpy(field.data(), text.data(), text.size());
    return field;
}

std::string_view PasswordText(const PasswordBytes& field)
{
    const auto* begin = reinterpret_cast<const char*>(field.data());
    const auto* end = std::find(begin, begin + field.size(), '\0');
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// ---- encoders ----

std::vector<std::uint8_t> Encode(const CreateAccountRequest& m)
{
    wire::Writer w(CreateAccountRequest::kSize);
    put(w, 0, m.userId);
    put(w, 16, m.password);
    w.u16(32, m.clientVersion);
    put(w, 34, m.name);
    w.u32(98, m.birthday);
    w.u8(102, m.sex);
    w.u8(103, m.language);
    put(w, 104, m.phone);
    put(w, 120, m.mail);
    return w.take(); // 152..153 stay zero
}

std::vector<std::uint8_t> Encode(const CreateAccountReply& m)
{
    return {m.result};
}

std::vector<std::uint8_t> Encode(const LoginRequest& m)
{
    wire::Writer w(LoginRequest::kSize);
    put(w, 0, m.userId);
    put(w, 16, m.password);
    w.u16(32, m.clientVersion);
    return w.take();
}

std::vector<std::uint8_t> Encode(const LoginReply& m)
{
    wire::Writer w(LoginReply::kSize);
    w.u8(0, m.result);
    w.u32(1, m.userNumber);
    w.u8(5, m.newVersion);
    return w.take();
}

std::vector<std::uint8_t> Encode(const ChangePasswordRequest& m)
{
    wire::Writer w(ChangePasswordRequest::kSize);
    w.u32(0, m.ownNumber);
    put(w, 4, m.oldPassword);
    put(w, 20, m.newPassword);
    return w.take();
}

std::vector<std::uint8_t> Encode(const ChangePasswordReply& m)
{
    wire::Writer w(ChangePasswordReply::kSize);
    w.u32(0, m.userNumber);
    w.u8(4, m.result);
    return w.take();
}

std::vector<std::uint8_t> Encode(const KeepAlive& m)
{
    wire::Writer w(KeepAlive::kSize);
    w.u32(0, m.ownNumber);
    put(w, 4, m.ownId);
    return w.take();
}

std::vector<std::uint8_t> Encode(const FriendInfo& m)
{
    wire::Writer w(FriendInfo::kSize);
    w.u32(0, m.addressee);
    w.u8(4, m.status);
    putUser(w, 5, m.user);
    return w.take();
}

std::vector<std::uint8_t> Encode(const DirectConnectRequest& m)
{
    wire::Writer w(DirectConnectRequest::kSize);
    w.u32(0, m.ownNumber);
    w.u32(4, m.friendNumber);
    put(w, 8, m.friendId);
    w.u8(24, m.lanFlag);
    return w.take();
}

std::vector<std::uint8_t> Encode(const DirectConnectNotify& m)
{
    wire::Writer w(DirectConnectNotify::kSize);
    w.u8(0, m.lanFlag);
    w.u32(1, m.addressee);
    putUser(w, 5, m.user);
    return w.take();
}

std::vector<std::uint8_t> Encode(const GetFriendInfoRequest& m)
{
    wire::Writer w(GetFriendInfoRequest::kSize);
    w.u32(0, m.ownNumber);
    w.u32(4, m.friendNumber);
    put(w, 8, m.friendId);
    return w.take();
}

std::vector<std::uint8_t> Encode(const NatTypeQuery& m)
{
    wire::Writer w(NatTypeQuery::kSize);
    w.u32(0, m.askerNumber);
    w.u32(4, m.addresseeNumber);
    return w.take();
}

std::vector<std::uint8_t> Encode(const NatTypeAnswer& m)
{
    wire::Writer w(NatTypeAnswer::kSize);
    w.u32(0, m.answererNumber);
    w.u32(4, m.askerNumber);
    w.u8(8, m.natType);
    return w.take();
}

std::vector<std::uint8_t> Encode(const RelayConnectRequest& m)
{
    wire::Writer w(RelayConnectRequest::kSize);
    w.u32(0, m.ownNumber);
    w.u32(4, m.friendNumber);
    return w.take();
}

std::vector<std::uint8_t> Encode(const RelayConnectNotify& m)
{
    wire::Writer w(RelayConnectNotify::kSize);
    w.u32(0, m.addressee);
    putUser(w, 4, m.user);
    return w.take();
}

std::vector<std::uint8_t> Encode(const RelayReady& m)
{
    wire::Writer w(RelayReady::kSize);
    w.u32(0, m.friendNumber);
    w.u32(4, m.addressee);
    w.raw32(8, m.relay.ip);
    w.raw32(12, m.relay.port);
    return w.take();
}

std::vector<std::uint8_t> Encode(const IdSearchRequest& m)
{
    wire::Writer w(IdSearchRequest::kSize);
    w.u8(0, kSearchKindId);
    w.u32(1, m.ownNumber);
    put(w, 5, m.userId);
    return w.take();
}

std::vector<std::uint8_t> Encode(const UserSearchRequest& m)
{
    wire::Writer w(UserSearchRequest::kSize);
    w.u8(0, kSearchKindUser);
    w.u32(1, m.ownNumber);
    putCriteria(w, 5, m.criteria);
    return w.take();
}

std::vector<std::uint8_t> Encode(const IdSearchMoreRequest& m)
{
    wire::Writer w(IdSearchMoreRequest::kSize);
    w.u8(0, kSearchKindId);
    w.u32(1, m.continuationKey);
    w.u32(5, m.ownNumber);
    put(w, 9, m.userId);
    return w.take();
}

std::vector<std::uint8_t> Encode(const UserSearchMoreRequest& m)
{
    wire::Writer w(UserSearchMoreRequest::kSize);
    w.u8(0, kSearchKindUser);
    w.u32(1, m.continuationKey);
    w.u32(5, m.ownNumber);
    putCriteria(w, 9, m.criteria);
    return w.take();
}

std::vector<std::uint8_t> Encode(const SearchResultEntry& m)
{
    wire::Writer w(SearchResultEntry::kSize);
    putEntry(w, 0, m);
    return w.take();
}

std::vector<std::uint8_t> Encode(const SearchReply& m)
{
    const std::size_t n = std::min(m.entries.size(), kMaxSearchReplyEntries);
    wire::Writer w(SearchReply::kHeadSize + n * SearchResultEntry::kSize);
    w.u32(0, m.addressee);
    w.u8(4, static_cast<std::uint8_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        putEntry(w, SearchReply::kHeadSize + i * SearchResultEntry::kSize, m.entries[i]);
    return w.take();
}

// ---- parsers ----

std::optional<CreateAccountRequest> ParseCreateAccountRequest(Body body)
{
    if (!longEnough<CreateAccountRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    CreateAccountRequest m;
    get(r, 0, m.userId);
    get(r, 16, m.password);
    m.clientVersion = r.u16(32);
    get(r, 34, m.name);
    m.birthday = r.u32(98);
    m.sex = r.u8(102);
    m.language = r.u8(103);
    get(r, 104, m.phone);
    get(r, 120, m.mail);
    return m;
}

std::optional<CreateAccountReply> ParseCreateAccountReply(Body body)
{
    if (!longEnough<CreateAccountReply>(body))
        return std::nullopt;
    return CreateAccountReply{body[0]};
}

std::optional<LoginRequest> ParseLoginRequest(Body body)
{
    if (!longEnough<LoginRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    LoginRequest m;
    get(r, 0, m.userId);
    get(r, 16, m.password);
    m.clientVersion = r.u16(32);
    return m;
}

std::optional<LoginReply> ParseLoginReply(Body body)
{
    if (!longEnough<LoginReply>(body))
        return std::nullopt;
    const wire::Reader r(body);
    return LoginReply{r.u8(0), r.u32(1), r.u8(5)};
}

std::optional<ChangePasswordRequest> ParseChangePasswordRequest(Body body)
{
    if (!longEnough<ChangePasswordRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    ChangePasswordRequest m;
    m.ownNumber = r.u32(0);
    get(r, 4, m.oldPassword);
    get(r, 20, m.newPassword);
    return m;
}

std::optional<ChangePasswordReply> ParseChangePasswordReply(Body body)
{
    if (!longEnough<ChangePasswordReply>(body))
        return std::nullopt;
    const wire::Reader r(body);
    return ChangePasswordReply{r.u32(0), r.u8(4)};
}

std::optional<KeepAlive> ParseKeepAlive(Body body)
{
    if (!longEnough<KeepAlive>(body))
        return std::nullopt;
    const wire::Reader r(body);
    KeepAlive m;
    m.ownNumber = r.u32(0);
    get(r, 4, m.ownId);
    return m;
}

std::optional<FriendInfo> ParseFriendInfo(Body body)
{
    if (!longEnough<FriendInfo>(body))
        return std::nullopt;
    const wire::Reader r(body);
    FriendInfo m;
    m.addressee = r.u32(0);
    m.status = r.u8(4);
    m.user = getUser(r, 5);
    return m;
}

std::optional<DirectConnectRequest> ParseDirectConnectRequest(Body body)
{
    if (!longEnough<DirectConnectRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    DirectConnectRequest m;
    m.ownNumber = r.u32(0);
    m.friendNumber = r.u32(4);
    get(r, 8, m.friendId);
    m.lanFlag = r.u8(24);
    return m;
}

std::optional<DirectConnectNotify> ParseDirectConnectNotify(Body body)
{
    if (!longEnough<DirectConnectNotify>(body))
        return std::nullopt;
    const wire::Reader r(body);
    DirectConnectNotify m;
    m.lanFlag = r.u8(0);
    m.addressee = r.u32(1);
    m.user = getUser(r, 5);
    return m;
}

std::optional<GetFriendInfoRequest> ParseGetFriendInfoRequest(Body body)
{
    if (!longEnough<GetFriendInfoRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    GetFriendInfoRequest m;
    m.ownNumber = r.u32(0);
    m.friendNumber = r.u32(4);
    get(r, 8, m.friendId);
    return m;
}

std::optional<NatTypeQuery> ParseNatTypeQuery(Body body)
{
    if (!longEnough<NatTypeQuery>(body))
        return std::nullopt;
    const wire::Reader r(body);
    return NatTypeQuery{r.u32(0), r.u32(4)};
}

std::optional<NatTypeAnswer> ParseNatTypeAnswer(Body body)
{
    if (!longEnough<NatTypeAnswer>(body))
        return std::nullopt;
    const wire::Reader r(body);
    return NatTypeAnswer{r.u32(0), r.u32(4), r.u8(8)};
}

std::optional<RelayConnectRequest> ParseRelayConnectRequest(Body body)
{
    if (!longEnough<RelayConnectRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    return RelayConnectRequest{r.u32(0), r.u32(4)};
}

std::optional<RelayConnectNotify> ParseRelayConnectNotify(Body body)
{
    if (!longEnough<RelayConnectNotify>(body))
        return std::nullopt;
    const wire::Reader r(body);
    RelayConnectNotify m;
    m.addressee = r.u32(0);
    m.user = getUser(r, 4);
    return m;
}

std::optional<RelayReady> ParseRelayReady(Body body)
{
    if (!longEnough<RelayReady>(body))
        return std::nullopt;
    const wire::Reader r(body);
    RelayReady m;
    m.friendNumber = r.u32(0);
    m.addressee = r.u32(4);
    m.relay.ip = r.raw32(8);
    m.relay.port = r.raw32(12);
    return m;
}

std::optional<IdSearchRequest> ParseIdSearchRequest(Body body)
{
    if (!longEnough<IdSearchRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    IdSearchRequest m;
    m.ownNumber = r.u32(1);
    get(r, 5, m.userId);
    return m;
}

std::optional<UserSearchRequest> ParseUserSearchRequest(Body body)
{
    if (!longEnough<UserSearchRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    UserSearchRequest m;
    m.ownNumber = r.u32(1);
    m.criteria = getCriteria(r, 5);
    return m;
}

std::optional<IdSearchMoreRequest> ParseIdSearchMoreRequest(Body body)
{
    if (!longEnough<IdSearchMoreRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    IdSearchMoreRequest m;
    m.continuationKey = r.u32(1);
    m.ownNumber = r.u32(5);
    get(r, 9, m.userId);
    return m;
}

std::optional<UserSearchMoreRequest> ParseUserSearchMoreRequest(Body body)
{
    if (!longEnough<UserSearchMoreRequest>(body))
        return std::nullopt;
    const wire::Reader r(body);
    UserSearchMoreRequest m;
    m.continuationKey = r.u32(1);
    m.ownNumber = r.u32(5);
    m.criteria = getCriteria(r, 9);
    return m;
}

std::optional<SearchResultEntry> ParseSearchResultEntry(Body body)
{
    if (!longEnough<SearchResultEntry>(body))
        return std::nullopt;
    return getEntry(wire::Reader(body), 0);
}

std::optional<SearchReply> ParseSearchReply(Body body)
{
    if (body.size() < SearchReply::kHeadSize)
        return std::nullopt;
    const wire::Reader r(body);
    SearchReply m;
    m.addressee = r.u32(0);
    m.count = r.u8(4);
    const std::size_t stored = std::min<std::size_t>(m.count, kMaxStoredSearchResults);
    if ((body.size() - SearchReply::kHeadSize) / SearchResultEntry::kSize < stored)
        return std::nullopt;
    m.entries.reserve(stored);
    for (std::size_t i = 0; i < stored; ++i)
        m.entries.push_back(getEntry(r, SearchReply::kHeadSize + i * SearchResultEntry::kSize));
    return m;
}

} // namespace norvelo
