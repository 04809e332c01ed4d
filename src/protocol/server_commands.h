// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bodies of the command link, shared by the client and the development server. Numbers are
// little-endian; IP and port fields keep their four wire bytes as they stand (network-order
// address; network-order port followed by two zero bytes). Text fields are kept as their fixed
// byte fields: ids, passwords, phones and search names are 8-bit, names UTF-16LE, and the mail
// field is carried opaquely because the account and the user record disagree on its form.
//
// Every parser refuses a body shorter than its layout and never reads past the body; longer
// bodies are accepted and their extra bytes ignored.

#include "protocol/peer_datagrams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace norvelo {

enum class ServerCommand : std::uint16_t {
    CmdCreateAccount = 21000,
    CmdCreateAccountReply = 21010,
    CmdLogin = 21020,
    CmdLoginReply = 21030,
    CmdDirectConnect = 21070,
    CmdDirectConnectReply = 21080,
    CmdDirectConnectNotify = 21090,
    CmdKeepAlive = 21100,
    CmdGetFriendInfo = 21101,
    CmdNatTypeQuery = 21110,
    CmdNatTypeAnswer = 21120,
    CmdRelayConnect = 21130,
    CmdRelayReady = 21500,
    CmdUserSearch = 21600,
    CmdIdSearch = 21610,
    CmdUserSearchReply = 21620,
    CmdIdSearchReply = 21630,
    CmdUserSearchMore = 21640,
    CmdIdSearchMore = 21650,
    CmdUserSearchMoreReply = 21660,
    CmdIdSearchMoreReply = 21670,
    CmdChangePassword = 21680,
    CmdChangePasswordReply = 21690,
};

inline constexpr std::uint16_t ToWord(ServerCommand c)
{
    return static_cast<std::uint16_t>(c);
}

// The name of a command for log lines ("CmdLogin"), or "unknown".
std::string_view ServerCommandName(std::uint16_t command);

// Commands whose bodies carry a password; their bodies are never logged or dumped.
bool CarriesPassword(std::uint16_t command);

inline constexpr std::uint16_t kClientVersionCode = 1010;

using PasswordBytes = std::array<std::uint8_t, 16>;   // 8-bit, zero-filled, no NUL when full
using PhoneBytes = std::array<std::uint8_t, 16>;      // 8-bit digits
using NameBytes = std::array<std::uint8_t, 64>;       // UTF-16LE, up to 32 units
using MailBytes = std::array<std::uint8_t, 32>;       // carried as received
using SearchNameBytes = std::array<std::uint8_t, 64>; // 8-bit

// A password as its wire field: at most 16 8-bit characters, zero-filled. Nothing when the text
// is empty or longer than the field.
std::optional<PasswordBytes> MakePasswordField(std::string_view text);
// The password of a field: its bytes up to the first zero, all 16 when none is zero.
std::string_view PasswordText(const PasswordBytes& field);

// Results carried by the replies.
enum class AccountResult : std::uint8_t { Created = 0, IdExists = 1, Refused = 2, IdExistsAlt = 3 };
enum class LoginResult : std::uint8_t { NoSuchUser = 0, BadPassword = 1, Refused = 2, Ok = 3 };
enum class PasswordResult : std::uint8_t { Failed = 0, BadCurrent = 1, Changed = 2 };

// ---- account, login, password ----

struct CreateAccountRequest { // 21000, 154 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdCreateAccount;
    static constexpr std::size_t kSize = 154;
    UserIdBytes userId{};
    PasswordBytes password{};
    std::uint16_t clientVersion = kClientVersionCode;
    NameBytes name{};
    std::uint32_t birthday = 0; // year * 65536 + month * 256 + day
    std::uint8_t sex = 0;
    std::uint8_t language = 0;
    PhoneBytes phone{};
    MailBytes mail{};
};

struct CreateAccountReply { // 21010, 1 byte
    static constexpr ServerCommand kCommand = ServerCommand::CmdCreateAccountReply;
    static constexpr std::size_t kSize = 1;
    std::uint8_t result = 0; // AccountResult
};

struct LoginRequest { // 21020, 34 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdLogin;
    static constexpr std::size_t kSize = 34;
    UserIdBytes userId{};
    PasswordBytes password{};
    std::uint16_t clientVersion = kClientVersionCode;
};

struct LoginReply { // 21030, 6 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdLoginReply;
    static constexpr std::size_t kSize = 6;
    std::uint8_t result = 0; // LoginResult
    std::uint32_t userNumber = 0;
    std::uint8_t newVersion = 0;
};

struct ChangePasswordRequest { // 21680, 36 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdChangePassword;
    static constexpr std::size_t kSize = 36;
    std::uint32_t ownNumber = 0;
    PasswordBytes oldPassword{};
    PasswordBytes newPassword{};
};

struct ChangePasswordReply { // 21690, 5 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdChangePasswordReply;
    static constexpr std::size_t kSize = 5;
    std::uint32_t userNumber = 0;
    std::uint8_t result = 0; // PasswordResult
};

struct KeepAlive { // 21100, 20 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdKeepAlive;
    static constexpr std::size_t kSize = 20;
    std::uint32_t ownNumber = 0;
    UserIdBytes ownId{};
};

// ---- user records and the link set-up ----

// The fields of a user record from the user number on, shared by FriendInfo and the pushes.
struct UserRecordFields {
    std::uint32_t userNumber = 0;
    std::uint32_t publicIp = 0;   // network order
    std::uint32_t publicPort = 0; // port field
    std::uint32_t lanIp = 0;
    std::uint32_t lanPort = 0;
    UserIdBytes userId{};
    NameBytes name{};
    std::uint32_t birthday = 0;
    std::uint8_t sex = 0;
    std::uint8_t language = 0;
    PhoneBytes phone{};
    MailBytes mail{};
};

// The 159-byte user record of the replies 21080 and 21101.
struct FriendInfo {
    static constexpr std::size_t kSize = 159;
    std::uint32_t addressee = 0;
    std::uint8_t status = 0;
    UserRecordFields user;
};

struct DirectConnectRequest { // 21070, 25 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdDirectConnect;
    static constexpr std::size_t kSize = 25;
    std::uint32_t ownNumber = 0;
    std::uint32_t friendNumber = 0;
    UserIdBytes friendId{};
    std::uint8_t lanFlag = 0;
};

struct DirectConnectNotify { // 21090 push, 159 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdDirectConnectNotify;
    static constexpr std::size_t kSize = 159;
    std::uint8_t lanFlag = 0;
    std::uint32_t addressee = 0;
    UserRecordFields user; // the asker
};

struct GetFriendInfoRequest { // 21101, 24 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdGetFriendInfo;
    static constexpr std::size_t kSize = 24;
    std::uint32_t ownNumber = 0;
    std::uint32_t friendNumber = 0; // 0 while unknown
    UserIdBytes friendId{};
};

struct NatTypeQuery { // 21110, 8 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdNatTypeQuery;
    static constexpr std::size_t kSize = 8;
    std::uint32_t askerNumber = 0;
    std::uint32_t addresseeNumber = 0;
};

struct NatTypeAnswer { // 21120, 9 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdNatTypeAnswer;
    static constexpr std::size_t kSize = 9;
    std::uint32_t answererNumber = 0;
    std::uint32_t askerNumber = 0;
    std::uint8_t natType = 0;
};

struct RelayConnectRequest { // 21130 to the server, 8 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdRelayConnect;
    static constexpr std::size_t kSize = 8;
    std::uint32_t ownNumber = 0;
    std::uint32_t friendNumber = 0;
};

struct RelayConnectNotify { // 21130 push, 158 bytes: the record without its status byte
    static constexpr ServerCommand kCommand = ServerCommand::CmdRelayConnect;
    static constexpr std::size_t kSize = 158;
    std::uint32_t addressee = 0;
    UserRecordFields user; // the asker
};

struct RelayReady { // 21500 push, 16 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdRelayReady;
    static constexpr std::size_t kSize = 16;
    std::uint32_t friendNumber = 0;
    std::uint32_t addressee = 0;
    RelayWords relay; // the friend's address as the second server sees it
};

// ---- user search ----

inline constexpr std::uint8_t kSearchKindUser = 0;
inline constexpr std::uint8_t kSearchKindId = 1;

// The criteria of a detailed search. Codes are the search window's: 0 no selection, 1 any,
// then sex 2 female, 3 male; age 2..7 for "10-20" .. "61-70"; language 2..5 for Chinese,
// English, Japanese, Korean.
struct SearchCriteria {
    UserIdBytes userId{};
    SearchNameBytes name{};
    std::uint8_t sexCode = 0;
    std::uint8_t ageCode = 0;
    PhoneBytes phone{};
    std::uint8_t languageCode = 0;
};

struct IdSearchRequest { // 21610, 21 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdIdSearch;
    static constexpr std::size_t kSize = 21;
    std::uint32_t ownNumber = 0;
    UserIdBytes userId{};
};

struct UserSearchRequest { // 21600, 104 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdUserSearch;
    static constexpr std::size_t kSize = 104;
    std::uint32_t ownNumber = 0;
    SearchCriteria criteria;
};

struct IdSearchMoreRequest { // 21650, 25 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdIdSearchMore;
    static constexpr std::size_t kSize = 25;
    std::uint32_t continuationKey = 0;
    std::uint32_t ownNumber = 0;
    UserIdBytes userId{};
};

struct UserSearchMoreRequest { // 21640, 108 bytes
    static constexpr ServerCommand kCommand = ServerCommand::CmdUserSearchMore;
    static constexpr std::size_t kSize = 108;
    std::uint32_t continuationKey = 0;
    std::uint32_t ownNumber = 0;
    SearchCriteria criteria;
};

struct SearchResultEntry { // 106 bytes
    static constexpr std::size_t kSize = 106;
    std::uint32_t continuationKey = 0;
    UserIdBytes userId{};
    NameBytes name{};
    std::uint32_t birthday = 0;
    std::uint8_t sex = 0;      // SexCode
    std::uint8_t language = 0; // LanguageCode
    PhoneBytes phone{};
};

inline constexpr std::size_t kMaxStoredSearchResults = 100;
inline constexpr std::size_t kMaxMorePageResults = 9;

// The body of 21620, 21630, 21660 and 21670.
struct SearchReply {
    static constexpr std::size_t kHeadSize = 5;
    std::uint32_t addressee = 0;
    std::uint8_t count = 0;                 // as announced
    std::vector<SearchResultEntry> entries; // the first min(count, 100) entries
};

// ---- encoders: each gives the exact body of its layout ----

std::vector<std::uint8_t> Encode(const CreateAccountRequest& m);
std::vector<std::uint8_t> Encode(const CreateAccountReply& m);
std::vector<std::uint8_t> Encode(const LoginRequest& m);
std::vector<std::uint8_t> Encode(const LoginReply& m);
std::vector<std::uint8_t> Encode(const ChangePasswordRequest& m);
std::vector<std::uint8_t> Encode(const ChangePasswordReply& m);
std::vector<std::uint8_t> Encode(const KeepAlive& m);
std::vector<std::uint8_t> Encode(const FriendInfo& m);
std::vector<std::uint8_t> Encode(const DirectConnectRequest& m);
std::vector<std::uint8_t> Encode(const DirectConnectNotify& m);
std::vector<std::uint8_t> Encode(const GetFriendInfoRequest& m);
std::vector<std::uint8_t> Encode(const NatTypeQuery& m);
std::vector<std::uint8_t> Encode(const NatTypeAnswer& m);
std::vector<std::uint8_t> Encode(const RelayConnectRequest& m);
std::vector<std::uint8_t> Encode(const RelayConnectNotify& m);
std::vector<std::uint8_t> Encode(const RelayReady& m);
std::vector<std::uint8_t> Encode(const IdSearchRequest& m);
std::vector<std::uint8_t> Encode(const UserSearchRequest& m);
std::vector<std::uint8_t> Encode(const IdSearchMoreRequest& m);
std::vector<std::uint8_t> Encode(const UserSearchMoreRequest& m);
std::vector<std::uint8_t> Encode(const SearchResultEntry& m);
// A search reply carries at most as many entries as fit one frame and its count byte.
std::vector<std::uint8_t> Encode(const SearchReply& m);
inline constexpr std::size_t kMaxSearchReplyEntries = 154; // (16384 - 5) / 106

// ---- parsers ----

using Body = std::span<const std::uint8_t>;

std::optional<CreateAccountRequest> ParseCreateAccountRequest(Body body);
std::optional<CreateAccountReply> ParseCreateAccountReply(Body body);
std::optional<LoginRequest> ParseLoginRequest(Body body);
std::optional<LoginReply> ParseLoginReply(Body body);
std::optional<ChangePasswordRequest> ParseChangePasswordRequest(Body body);
std::optional<ChangePasswordReply> ParseChangePasswordReply(Body body);
std::optional<KeepAlive> ParseKeepAlive(Body body);
std::optional<FriendInfo> ParseFriendInfo(Body body);
std::optional<DirectConnectRequest> ParseDirectConnectRequest(Body body);
std::optional<DirectConnectNotify> ParseDirectConnectNotify(Body body);
std::optional<GetFriendInfoRequest> ParseGetFriendInfoRequest(Body body);
std::optional<NatTypeQuery> ParseNatTypeQuery(Body body);
std::optional<NatTypeAnswer> ParseNatTypeAnswer(Body body);
std::optional<RelayConnectRequest> ParseRelayConnectRequest(Body body);
std::optional<RelayConnectNotify> ParseRelayConnectNotify(Body body);
std::optional<RelayReady> ParseRelayReady(Body body);
std::optional<IdSearchRequest> ParseIdSearchRequest(Body body);
std::optional<UserSearchRequest> ParseUserSearchRequest(Body body);
std::optional<IdSearchMoreRequest> ParseIdSearchMoreRequest(Body body);
std::optional<UserSearchMoreRequest> ParseUserSearchMoreRequest(Body body);
std::optional<SearchResultEntry> ParseSearchResultEntry(Body body);
// Stores the first min(count, 100) entries; refuses a body too short for them.
std::optional<SearchReply> ParseSearchReply(Body body);

// The body of a 21130: a request to the server and a push to a client share the command.
inline bool IsRelayConnectPush(Body body)
{
    return body.size() >= RelayConnectNotify::kSize;
}

} // namespace norvelo
