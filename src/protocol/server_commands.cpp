// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/server_commands.h"

#include "protocol/wire.h"

#include <algorithm>
#include <concepts>
#include <cstring>
#include <type_traits>

namespace norvelo {

namespace {

// Each layout below lists its fields once, as (offset, field) pairs, and is walked by one of two
// codecs: FieldWriter stores the fields of a message into a body, FieldReader fills a message
// from a body. Keeping a single list per layout means the two directions cannot drift apart.
// A codec carries a base offset so that a shared block (the user record, the search criteria, a
// search result) is listed once and placed wherever its layouts put it.

class FieldWriter {
public:
    // Holds only a reference to the writer and a base, so copies are cheap and share one buffer,
    // but the writer must outlive the codec and each one made from it by at(). Constness covers
    // just the reference and the base, which is why the const methods below can still store bytes.
    explicit FieldWriter(wire::Writer& w, std::size_t base = 0)
        : m_w(w)
        , m_base(base)
    {}

    // Bases add up, so a block's own offsets stay relative to its start: with at(5) the name
    // listed at 36 in the user record lands at 41 of the body. The parent codec keeps its base.
    FieldWriter at(std::size_t offset) const { return FieldWriter(m_w, m_base + offset); }

    void u8(std::size_t offset, std::uint8_t v) const { m_w.u8(m_base + offset, v); }
    void u16(std::size_t offset, std::uint16_t v) const { m_w.u16(m_base + offset, v); }
    void u32(std::size_t offset, std::uint32_t v) const { m_w.u32(m_base + offset, v); }
    // For the address and port words, whose four bytes must keep the order they already have.
    // Listing such a field with u32 instead would treat it as a little-endian number, so the
    // choice of method in a layout is part of the format.
    void raw32(std::size_t offset, std::uint32_t v) const { m_w.raw32(m_base + offset, v); }
    template <std::size_t N>
    void bytes(std::size_t offset, const std::array<std::uint8_t, N>& v) const
    {
        // N comes from the field's array type, so that type alone sets how many bytes the field
        // takes. Resizing one of the array aliases therefore means moving the later offsets and
        // kSize of the layouts that use it.
        m_w.bytes(m_base + offset, v);
    }
    // A byte whose value the layout fixes: written as given, not checked when read.
    void fixedU8(std::size_t offset, std::uint8_t v) const { u8(offset, v); }

private:
    wire::Writer& m_w;
    std::size_t m_base;
};

// Mirrors FieldWriter method for method, with the values taken as references to fill. The shared
// field lists compile for both directions only while the names and argument orders match, so a
// method that a layout uses has to exist in both classes.
class FieldReader {
public:
    explicit FieldReader(const wire::Reader& r, std::size_t base = 0)
        : m_r(r)
        , m_base(base)
    {}

    FieldReader at(std::size_t offset) const { return FieldReader(m_r, m_base + offset); }

    void u8(std::size_t offset, std::uint8_t& v) const { v = m_r.u8(m_base + offset); }
    void u16(std::size_t offset, std::uint16_t& v) const { v = m_r.u16(m_base + offset); }
    void u32(std::size_t offset, std::uint32_t& v) const { v = m_r.u32(m_base + offset); }
    void raw32(std::size_t offset, std::uint32_t& v) const { v = m_r.raw32(m_base + offset); }
    template <std::size_t N> void bytes(std::size_t offset, std::array<std::uint8_t, N>& v) const
    {
        v = m_r.bytes<N>(m_base + offset);
    }
    // Does nothing, but must exist so that layouts with a fixed byte compile for reading. A parser
    // therefore accepts whatever value the byte has and does not report it; the layout is chosen
    // by the parser the caller picks.
    void fixedU8(std::size_t, std::uint8_t) const {}

private:
    const wire::Reader& m_r;
    std::size_t m_base;
};

// The field list of each layout. `fields(codec, message)` is called with a FieldWriter and a
// const message to encode, and with a FieldReader and a message to fill when parsing.
template <typename M, typename T>
concept LayoutOf = std::same_as<std::remove_const_t<M>, T>;

// A user record's fields from the user number on. The push 21130 leaves out the status byte,
// so the same fields sit one byte further forward there.
void fields(auto&& c, LayoutOf<UserRecordFields> auto& u)
{
    // The block is 154 bytes long: the mail field starts at 122 and takes 32. Containers add their
    // own head to reach kSize: 5 + 154 = 159 for FriendInfo and DirectConnectNotify, 4 + 154 = 158
    // for RelayConnectNotify.
    c.u32(0, u.userNumber);
    c.raw32(4, u.publicIp);
    c.raw32(8, u.publicPort);
    c.raw32(12, u.lanIp);
    c.raw32(16, u.lanPort);
    c.bytes(20, u.userId);
    c.bytes(36, u.name);
    c.u32(100, u.birthday);
    c.u8(104, u.sex);
    c.u8(105, u.language);
    c.bytes(106, u.phone);
    c.bytes(122, u.mail);
}

// Search criteria in both request layouts: the more-request puts the key in front, so its
// fields sit four bytes further on.
void fields(auto&& c, LayoutOf<SearchCriteria> auto& m)
{
    // The block ends after the language byte at 98, so it is 99 bytes long: 5 + 99 gives the 104
    // of the first request and 9 + 99 the 108 of the more-request.
    c.bytes(0, m.userId);
    c.bytes(16, m.name);
    c.u8(80, m.sexCode);
    c.u8(81, m.ageCode);
    c.bytes(82, m.phone);
    c.u8(98, m.languageCode);
}

void fields(auto&& c, LayoutOf<SearchResultEntry> auto& m)
{
    // Each entry carries its own continuation key in front. The last field ends at 90 + 16 = 106,
    // which must equal kSize, since that is also the stride between entries in a reply.
    c.u32(0, m.continuationKey);
    c.bytes(4, m.userId);
    c.bytes(20, m.name);
    c.u32(84, m.birthday);
    c.u8(88, m.sex);
    c.u8(89, m.language);
    c.bytes(90, m.phone);
}

void fields(auto&& c, LayoutOf<CreateAccountRequest> auto& m)
{
    // The id, password and version sit at the same offsets as in the login request. The fields end
    // at 152 while kSize is 154, so a body of 152 or 153 bytes is refused although it would hold
    // them all.
    c.bytes(0, m.userId);
    c.bytes(16, m.password);
    c.u16(32, m.clientVersion);
    c.bytes(34, m.name);
    c.u32(98, m.birthday);
    c.u8(102, m.sex);
    c.u8(103, m.language);
    c.bytes(104, m.phone);
    c.bytes(120, m.mail); // 152..153 stay zero
}

void fields(auto&& c, LayoutOf<CreateAccountReply> auto& m)
{
    c.u8(0, m.result);
}

void fields(auto&& c, LayoutOf<LoginRequest> auto& m)
{
    c.bytes(0, m.userId);
    c.bytes(16, m.password);
    c.u16(32, m.clientVersion);
}

void fields(auto&& c, LayoutOf<LoginReply> auto& m)
{
    c.u8(0, m.result);
    // The number starts at the odd offset 1, with no padding after the result byte. The in-memory
    // struct may be padded, so it cannot be copied to or from the body as a whole.
    c.u32(1, m.userNumber);
    c.u8(5, m.newVersion);
}

void fields(auto&& c, LayoutOf<ChangePasswordRequest> auto& m)
{
    c.u32(0, m.ownNumber);
    c.bytes(4, m.oldPassword);
    c.bytes(20, m.newPassword);
}

void fields(auto&& c, LayoutOf<ChangePasswordReply> auto& m)
{
    c.u32(0, m.userNumber);
    c.u8(4, m.result);
}

void fields(auto&& c, LayoutOf<KeepAlive> auto& m)
{
    c.u32(0, m.ownNumber);
    c.bytes(4, m.ownId);
}

void fields(auto&& c, LayoutOf<FriendInfo> auto& m)
{
    // The addressee comes first and the status byte after it, the reverse of the flag and
    // addressee in DirectConnectNotify. Both bodies are 159 bytes with the user record at 5, so a
    // size check cannot tell them apart.
    c.u32(0, m.addressee);
    c.u8(4, m.status);
    fields(c.at(5), m.user);
}

void fields(auto&& c, LayoutOf<DirectConnectRequest> auto& m)
{
    c.u32(0, m.ownNumber);
    c.u32(4, m.friendNumber);
    c.bytes(8, m.friendId);
    c.u8(24, m.lanFlag);
}

void fields(auto&& c, LayoutOf<DirectConnectNotify> auto& m)
{
    // Here the one-byte flag leads and pushes the addressee to offset 1; the two together still
    // take five bytes, so the record begins at 5 as in FriendInfo.
    c.u8(0, m.lanFlag);
    c.u32(1, m.addressee);
    fields(c.at(5), m.user);
}

void fields(auto&& c, LayoutOf<GetFriendInfoRequest> auto& m)
{
    c.u32(0, m.ownNumber);
    c.u32(4, m.friendNumber);
    c.bytes(8, m.friendId);
}

void fields(auto&& c, LayoutOf<NatTypeQuery> auto& m)
{
    c.u32(0, m.askerNumber);
    c.u32(4, m.addresseeNumber);
}

void fields(auto&& c, LayoutOf<NatTypeAnswer> auto& m)
{
    // The sender of the answer comes first and the asker second, so the asker's number moves from
    // offset 0 in the query to offset 4 here.
    c.u32(0, m.answererNumber);
    c.u32(4, m.askerNumber);
    c.u8(8, m.natType);
}

void fields(auto&& c, LayoutOf<RelayConnectRequest> auto& m)
{
    c.u32(0, m.ownNumber);
    c.u32(4, m.friendNumber);
}

void fields(auto&& c, LayoutOf<RelayConnectNotify> auto& m)
{
    c.u32(0, m.addressee);
    // With no status byte the record starts at 4, so its user id is at 4 + 20 = 24 here, against
    // 25 in FriendInfo.
    fields(c.at(4), m.user);
}

void fields(auto&& c, LayoutOf<RelayReady> auto& m)
{
    // The friend's number precedes the addressee here, unlike the other pushes. Both are u32, so
    // swapping them would still compile and parse.
    c.u32(0, m.friendNumber);
    c.u32(4, m.addressee);
    c.raw32(8, m.relay.ip);
    c.raw32(12, m.relay.port);
}

void fields(auto&& c, LayoutOf<IdSearchRequest> auto& m)
{
    c.fixedU8(0, kSearchKindId);
    c.u32(1, m.ownNumber);
    c.bytes(5, m.userId);
}

void fields(auto&& c, LayoutOf<UserSearchRequest> auto& m)
{
    c.fixedU8(0, kSearchKindUser);
    c.u32(1, m.ownNumber);
    fields(c.at(5), m.criteria);
}

void fields(auto&& c, LayoutOf<IdSearchMoreRequest> auto& m)
{
    c.fixedU8(0, kSearchKindId);
    // The key goes between the kind byte and the own number, moving both the number and the id
    // four bytes on from their places in the first request: 1 to 5 and 5 to 9.
    c.u32(1, m.continuationKey);
    c.u32(5, m.ownNumber);
    c.bytes(9, m.userId);
}

void fields(auto&& c, LayoutOf<UserSearchMoreRequest> auto& m)
{
    c.fixedU8(0, kSearchKindUser);
    c.u32(1, m.continuationKey);
    c.u32(5, m.ownNumber);
    fields(c.at(9), m.criteria);
}

// The head of a search reply; the entries follow it, each at kHeadSize + i * entry size.
void searchHeadFields(auto&& c, auto& addressee, auto& count)
{
    // Addressee and count are passed separately because the encoder writes a count it has limited
    // itself, while the parser fills the message's own count.
    c.u32(0, addressee);
    c.u8(4, count);
}

std::size_t searchEntryOffset(std::size_t index)
{
    // With a 5-byte head and 106-byte entries, entry 2 starts at 5 + 2 * 106 = 217. Called with
    // the number of entries, it gives the size of the whole reply.
    return SearchReply::kHeadSize + index * SearchResultEntry::kSize;
}

// The exact body of a fixed-size layout.
template <typename T> std::vector<std::uint8_t> encodeFixed(const T& m)
{
    // The buffer is sized from kSize before any field is stored, so kSize has to reach the end of
    // the last field in the list.
    wire::Writer w(T::kSize);
    fields(FieldWriter(w), m);
    return w.take();
}

// A message of a fixed-size layout, or nothing when the body is shorter than the layout.
template <typename T> std::optional<T> parseFixed(Body body)
{
    // The one length check for all the fields: the offsets in each list stay below kSize, so
    // nothing after it needs a check of its own. A longer body passes, and its tail is not looked
    // at.
    if (body.size() < T::kSize)
        return std::nullopt;
    const wire::Reader r(body);
    T m;
    fields(FieldReader(r), m);
    return m;
}

} // namespace

std::string_view ServerCommandName(std::uint16_t command)
{
    // The cast is valid for any 16-bit value because the enum has a fixed underlying type; a value
    // with no case drops out of the switch to "unknown". The returned views point at string
    // literals and so never expire.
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
    // A new command whose layout has a password field must be added here by hand; nothing ties
    // this list to the layouts. The replies are left out because they carry only numbers and
    // result bytes.
    return command == ToWord(ServerCommand::CmdCreateAccount) ||
           command == ToWord(ServerCommand::CmdLogin) ||
           command == ToWord(ServerCommand::CmdChangePassword);
}

std::optional<PasswordBytes> MakePasswordField(std::string_view text)
{
    // Sixteen characters still fit and leave no terminating zero; seventeen are refused rather
    // than cut. The check also bounds the memcpy below.
    if (text.empty() || text.size() > PasswordBytes{}.size())
        return std::nullopt;
    // The braces zero the whole field first, so "abc" becomes those three bytes followed by
    // thirteen zeros.
    PasswordBytes field{};
    std::memcpy(field.data(), text.data(), text.size());
    return field;
}

std::string_view PasswordText(const PasswordBytes& field)
{
    // The view returned points into the caller's field, so it is valid only while that field lives
    // and changes along with it.
    const auto* begin = reinterpret_cast<const char*>(field.data());
    // When no byte is zero, find returns the end of the range and the text is all 16 bytes, so a
    // full field is never read past its end.
    const auto* end = std::find(begin, begin + field.size(), '\0');
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// ---- encoders ----

std::vector<std::uint8_t> Encode(const CreateAccountRequest& m)
{
    // The message type alone selects the layout and size. The result is the body only; the command
    // word is not in it, so the caller has to supply that separately.
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const CreateAccountReply& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const LoginRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const LoginReply& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const ChangePasswordRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const ChangePasswordReply& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const KeepAlive& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const FriendInfo& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const DirectConnectRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const DirectConnectNotify& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const GetFriendInfoRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const NatTypeQuery& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const NatTypeAnswer& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const RelayConnectRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const RelayConnectNotify& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const RelayReady& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const IdSearchRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const UserSearchRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const IdSearchMoreRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const UserSearchMoreRequest& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const SearchResultEntry& m)
{
    return encodeFixed(m);
}

std::vector<std::uint8_t> Encode(const SearchReply& m)
{
    // The count written is the number of entries actually encoded; m.count is ignored. With 200
    // entries, 154 are sent and the rest dropped, giving 5 + 154 * 106 = 16329 bytes.
    const std::size_t n = std::min(m.entries.size(), kMaxSearchReplyEntries);
    wire::Writer w(searchEntryOffset(n));
    const FieldWriter c(w);
    // Cannot lose bits, since n is at most 154 and a byte holds up to 255. Raising the entry limit
    // past 255 would break this.
    const auto count = static_cast<std::uint8_t>(n);
    searchHeadFields(c, m.addressee, count);
    for (std::size_t i = 0; i < n; ++i)
        fields(c.at(searchEntryOffset(i)), m.entries[i]);
    return w.take();
}

// ---- parsers ----

std::optional<CreateAccountRequest> ParseCreateAccountRequest(Body body)
{
    return parseFixed<CreateAccountRequest>(body);
}

std::optional<CreateAccountReply> ParseCreateAccountReply(Body body)
{
    return parseFixed<CreateAccountReply>(body);
}

std::optional<LoginRequest> ParseLoginRequest(Body body)
{
    return parseFixed<LoginRequest>(body);
}

std::optional<LoginReply> ParseLoginReply(Body body)
{
    // Like the other result bytes, this one is stored as received and not checked against its
    // enum, so callers must be ready for values that LoginResult does not name.
    return parseFixed<LoginReply>(body);
}

std::optional<ChangePasswordRequest> ParseChangePasswordRequest(Body body)
{
    return parseFixed<ChangePasswordRequest>(body);
}

std::optional<ChangePasswordReply> ParseChangePasswordReply(Body body)
{
    return parseFixed<ChangePasswordReply>(body);
}

std::optional<KeepAlive> ParseKeepAlive(Body body)
{
    return parseFixed<KeepAlive>(body);
}

std::optional<FriendInfo> ParseFriendInfo(Body body)
{
    return parseFixed<FriendInfo>(body);
}

std::optional<DirectConnectRequest> ParseDirectConnectRequest(Body body)
{
    return parseFixed<DirectConnectRequest>(body);
}

std::optional<DirectConnectNotify> ParseDirectConnectNotify(Body body)
{
    return parseFixed<DirectConnectNotify>(body);
}

std::optional<GetFriendInfoRequest> ParseGetFriendInfoRequest(Body body)
{
    return parseFixed<GetFriendInfoRequest>(body);
}

std::optional<NatTypeQuery> ParseNatTypeQuery(Body body)
{
    return parseFixed<NatTypeQuery>(body);
}

std::optional<NatTypeAnswer> ParseNatTypeAnswer(Body body)
{
    return parseFixed<NatTypeAnswer>(body);
}

std::optional<RelayConnectRequest> ParseRelayConnectRequest(Body body)
{
    // Needs just 8 bytes and accepts longer bodies, so it would also take a 158-byte push with the
    // same command. Where both can arrive, IsRelayConnectPush has to decide before this is called.
    return parseFixed<RelayConnectRequest>(body);
}

std::optional<RelayConnectNotify> ParseRelayConnectNotify(Body body)
{
    return parseFixed<RelayConnectNotify>(body);
}

std::optional<RelayReady> ParseRelayReady(Body body)
{
    return parseFixed<RelayReady>(body);
}

std::optional<IdSearchRequest> ParseIdSearchRequest(Body body)
{
    return parseFixed<IdSearchRequest>(body);
}

std::optional<UserSearchRequest> ParseUserSearchRequest(Body body)
{
    return parseFixed<UserSearchRequest>(body);
}

std::optional<IdSearchMoreRequest> ParseIdSearchMoreRequest(Body body)
{
    return parseFixed<IdSearchMoreRequest>(body);
}

std::optional<UserSearchMoreRequest> ParseUserSearchMoreRequest(Body body)
{
    return parseFixed<UserSearchMoreRequest>(body);
}

std::optional<SearchResultEntry> ParseSearchResultEntry(Body body)
{
    return parseFixed<SearchResultEntry>(body);
}

std::optional<SearchReply> ParseSearchReply(Body body)
{
    // This must come first: the head is read next, and the subtraction further down would wrap
    // around for a body shorter than 5 bytes.
    if (body.size() < SearchReply::kHeadSize)
        return std::nullopt;
    const wire::Reader r(body);
    const FieldReader c(r);
    SearchReply m;
    searchHeadFields(c, m.addressee, m.count);
    // m.count keeps the announced value while only this many entries are stored. For a count of
    // 120 there are 100 entries, so loops must go by entries.size().
    const std::size_t stored = std::min<std::size_t>(m.count, kMaxStoredSearchResults);
    // Counts the whole entries after the head. A count of 3 needs 5 + 318 = 323 bytes; with 322
    // the division gives 2 and the reply is refused. Dividing avoids multiplying the announced
    // count, and a count of 0 with a bare head passes with no entries.
    if ((body.size() - SearchReply::kHeadSize) / SearchResultEntry::kSize < stored)
        return std::nullopt;
    // The entries must exist before the loop, which fills them in place. Resizing only after the
    // length check means that a refused body allocates nothing here.
    m.entries.resize(stored);
    for (std::size_t i = 0; i < stored; ++i)
        fields(c.at(searchEntryOffset(i)), m.entries[i]);
    return m;
}

} // namespace norvelo
