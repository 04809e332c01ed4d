// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/server_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace norvelo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A zero-filled body of `size` bytes with the given bytes placed at their offsets.
Bytes golden(std::size_t size, std::initializer_list<std::pair<std::size_t, Bytes>> fields)
{
    // Bytes that no field names must be zero, so an encoder that leaves something in unused space
    // fails the comparison. at throws if a field runs past the stated size, which catches a
    // mistake in the table itself.
    Bytes out(size, 0);
    for (const auto& [offset, bytes] : fields)
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out.at(offset + i) = bytes[i];
    return out;
}

// Leaves out the terminator; the zeros after a text come from the filled body.
Bytes ascii(const char* s)
{
    return Bytes(s, s + std::char_traits<char>::length(s));
}

// Cuts a text that is too long and fills a short one up with zeros. A text of exactly N characters
// takes every byte and has no terminator.
template <std::size_t N> std::array<std::uint8_t, N> field(const char* s)
{
    std::array<std::uint8_t, N> f{};
    for (std::size_t i = 0; s[i] != 0 && i < N; ++i)
        f[i] = static_cast<std::uint8_t>(s[i]);
    return f;
}

// Writes each UTF-16 unit low byte first, so U+00F6 becomes F6 00. The bound lets in only whole
// units.
NameBytes wideName(const char16_t* s)
{
    NameBytes f{};
    for (std::size_t i = 0; s[i] != 0 && 2 * i + 1 < f.size(); ++i) {
        f[2 * i] = static_cast<std::uint8_t>(s[i]);
        f[2 * i + 1] = static_cast<std::uint8_t>(s[i] >> 8);
    }
    return f;
}

// 10.0.0.7 and port 35353 (0x8A19) as the wire carries them.
const Bytes kIp = {10, 0, 0, 7};
const Bytes kPort = {0x8A, 0x19, 0, 0};
// Reads four bytes low byte first, so an encoder that writes the word the same way gives back the
// bytes as they were: {10, 0, 0, 7} becomes 0x0700000A and goes out as 0A 00 00 07. The cast keeps
// a top byte of 0x80 or more out of the sign bit of an int.
std::uint32_t raw(const Bytes& b)
{
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
}

// A sample user whose fields have different values, so that two fields in each other's place would
// show. aliceBytes holds the same user as bytes, so the two must be changed together.
UserRecordFields alice()
{
    UserRecordFields u;
    u.userNumber = 0x01020304;
    u.publicIp = raw(kIp);
    u.publicPort = raw(kPort);
    u.lanIp = raw({192, 168, 1, 5});
    u.lanPort = raw({0x13, 0x88, 0, 0});
    u.userId = field<16>("alice");
    u.name = wideName(u"Al");
    // The year is in the upper half, then the month and the day. 1980 is 0x07BC, so the word goes
    // out as 05 03 BC 07.
    u.birthday = (1980u << 16) | (3u << 8) | 5u;
    u.sex = 1;
    u.language = 3;
    u.phone = field<16>("0123456789012345"); // all 16 used, no terminator
    u.mail = field<32>("a@b");
    return u;
}

// The same user as the bytes of the record, starting where its user number sits.
Bytes aliceBytes(std::size_t size, std::size_t at,
                 std::initializer_list<std::pair<std::size_t, Bytes>> head)
{
    // size must be at least at + 154, because the copy below does not check it. The callers pass
    // 159 with 5 and 158 with 4, so the record ends exactly at the end of the body.
    Bytes out = golden(size, head);
    // The fields follow each other without gaps: the id takes 16 bytes from 20, the name 64 from
    // 36, the phone 16 from 106 and the mail 32 from 122, which ends at 154.
    const Bytes tail = golden(154, {
                                       {0, {0x04, 0x03, 0x02, 0x01}},
                                       {4, kIp},
                                       {8, kPort},
                                       {12, {192, 168, 1, 5}},
                                       {16, {0x13, 0x88, 0, 0}},
                                       {20, ascii("alice")},
                                       {36, {'A', 0, 'l', 0}},
                                       {100, {0x05, 0x03, 0xBC, 0x07}}, // 1980-03-05
                                       {104, {1}},
                                       {105, {3}},
                                       {106, ascii("0123456789012345")},
                                       {122, ascii("a@b")},
                                   });
    std::copy(tail.begin(), tail.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
    return out;
}

// One message of the protocol in both forms, with its type hidden behind reparse so that a single
// table can hold them all.
struct LayoutCase {
    const char* name;
    Bytes encoded;                                     // what the encoder gives
    Bytes expected;                                    // written out from the layout
    std::function<std::optional<Bytes>(Body)> reparse; // parse, then encode again
};

// Wraps a parser and the matching encoder in one function of a common type. A refusal by the
// parser comes out as nullopt, so the tests can tell it from a wrong result.
template <typename T> std::function<std::optional<Bytes>(Body)> via(std::optional<T> (*parse)(Body))
{
    return [parse](Body b) -> std::optional<Bytes> {
        auto m = parse(b);
        if (!m)
            return std::nullopt;
        return Encode(*m);
    };
}

// The table behind both layout tests: a message added here is checked for its layout, the round
// trip, short bodies and extra bytes. Texts that fill their field completely are mixed in to show
// that no terminator is written or expected.
std::vector<LayoutCase> layoutCases()
{
    std::vector<LayoutCase> cases;

    // The 1010 at offset 32 is not set here; the encoder supplies it. The name follows at 34, so
    // the two-byte value pushes the later fields off four-byte boundaries.
    CreateAccountRequest create;
    create.userId = field<16>("bob42");
    create.password = field<16>("abcdefghijklmnop");
    create.name = wideName(u"B\u00f6b");
    create.birthday = (2001u << 16) | (12u << 8) | 31u;
    create.sex = 2;
    create.language = 4;
    create.phone = field<16>("555");
    create.mail = field<32>("m");
    cases.push_back({"CreateAccountRequest", Encode(create),
                     golden(154, {{0, ascii("bob42")},
                                  {16, ascii("abcdefghijklmnop")},
                                  {32, {0xF2, 0x03}}, // 1010
                                  {34, {'B', 0, 0xF6, 0, 'b', 0}},
                                  {98, {31, 12, 0xD1, 0x07}},
                                  {102, {2}},
                                  {103, {4}},
                                  {104, ascii("555")},
                                  {120, ascii("m")}}),
                     via(ParseCreateAccountRequest)});

    cases.push_back(
        {"CreateAccountReply", Encode(CreateAccountReply{3}), {3}, via(ParseCreateAccountReply)});

    // Carries the same 1010 as the account request, here as the last two bytes.
    LoginRequest login;
    login.userId = field<16>("carol");
    login.password = field<16>("pw");
    cases.push_back({"LoginRequest", Encode(login),
                     golden(34, {{0, ascii("carol")}, {16, ascii("pw")}, {32, {0xF2, 0x03}}}),
                     via(ParseLoginRequest)});

    // The number starts at offset 1, right after a single byte. A structure with the compiler's
    // usual padding would put it at 4 and fail.
    cases.push_back({"LoginReply",
                     Encode(LoginReply{3, 0x0A0B0C0D, 1}),
                     {3, 0x0D, 0x0C, 0x0B, 0x0A, 1},
                     via(ParseLoginReply)});

    // The new password fills its 16 bytes and ends the body: 4 + 16 + 16 = 36.
    ChangePasswordRequest change;
    change.ownNumber = 7;
    change.oldPassword = field<16>("old");
    change.newPassword = field<16>("0123456789abcdef");
    cases.push_back(
        {"ChangePasswordRequest", Encode(change),
         golden(36, {{0, {7, 0, 0, 0}}, {4, ascii("old")}, {20, ascii("0123456789abcdef")}}),
         via(ParseChangePasswordRequest)});

    cases.push_back({"ChangePasswordReply",
                     Encode(ChangePasswordReply{7, 2}),
                     {7, 0, 0, 0, 2},
                     via(ParseChangePasswordReply)});

    // 0x100 has its only set bit in the second byte, so a number written high byte first would not
    // match 00 01 00 00.
    KeepAlive keep{0x100, field<16>("dave")};
    cases.push_back({"KeepAlive", Encode(keep), golden(20, {{0, {0, 1, 0, 0}}, {4, ascii("dave")}}),
                     via(ParseKeepAlive)});

    // The number and one byte come first, so the user record starts at 5.
    FriendInfo info{9, 1, alice()};
    cases.push_back({"FriendInfo", Encode(info), aliceBytes(159, 5, {{0, {9, 0, 0, 0}}, {4, {1}}}),
                     via(ParseFriendInfo)});

    DirectConnectRequest direct{5, 6, field<16>("erin"), 1};
    cases.push_back(
        {"DirectConnectRequest", Encode(direct),
         golden(25, {{0, {5, 0, 0, 0}}, {4, {6, 0, 0, 0}}, {8, ascii("erin")}, {24, {1}}}),
         via(ParseDirectConnectRequest)});

    // The head is also five bytes long, but the other way round from FriendInfo: first the single
    // byte, then the number.
    DirectConnectNotify notify{1, 0x11, alice()};
    cases.push_back({"DirectConnectNotify", Encode(notify),
                     aliceBytes(159, 5, {{0, {1}}, {1, {0x11, 0, 0, 0}}}),
                     via(ParseDirectConnectNotify)});

    // The second number is zero, so the table does not list it; its four bytes still take up 4 to
    // 7.
    GetFriendInfoRequest get{5, 0, field<16>("frank")};
    cases.push_back({"GetFriendInfoRequest", Encode(get),
                     golden(24, {{0, {5, 0, 0, 0}}, {8, ascii("frank")}}),
                     via(ParseGetFriendInfoRequest)});

    cases.push_back({"NatTypeQuery",
                     Encode(NatTypeQuery{5, 6}),
                     {5, 0, 0, 0, 6, 0, 0, 0},
                     via(ParseNatTypeQuery)});
    cases.push_back({"NatTypeAnswer",
                     Encode(NatTypeAnswer{6, 5, 7}),
                     {6, 0, 0, 0, 5, 0, 0, 0, 7},
                     via(ParseNatTypeAnswer)});
    cases.push_back({"RelayConnectRequest",
                     Encode(RelayConnectRequest{5, 6}),
                     {5, 0, 0, 0, 6, 0, 0, 0},
                     via(ParseRelayConnectRequest)});

    // Has no single byte in the head, so the record starts at 4 and the body is one byte shorter
    // than the other two with a user record.
    RelayConnectNotify relayPush{0x22, alice()};
    cases.push_back({"RelayConnectNotify", Encode(relayPush),
                     aliceBytes(158, 4, {{0, {0x22, 0, 0, 0}}}), via(ParseRelayConnectNotify)});

    // The address and port are passed through as raw words and keep their wire order, while the
    // two numbers before them are written low byte first.
    RelayReady ready{6, 5, RelayWords{raw(kIp), raw(kPort)}};
    cases.push_back({"RelayReady", Encode(ready),
                     golden(16, {{0, {6, 0, 0, 0}}, {4, {5, 0, 0, 0}}, {8, kIp}, {12, kPort}}),
                     via(ParseRelayReady)});

    // The leading 1 marks a search by id, and the search by criteria below has 0 in its place. The
    // encoder sets this byte; the message has no field for it here.
    cases.push_back({"IdSearchRequest", Encode(IdSearchRequest{0x0301, field<16>("gus")}),
                     golden(21, {{0, {1}}, {1, {0x01, 0x03, 0, 0}}, {5, ascii("gus")}}),
                     via(ParseIdSearchRequest)});

    // The name in the criteria is made of single bytes in a field of 64, unlike the two-byte
    // characters in the user record.
    SearchCriteria crit;
    crit.userId = field<16>("h");
    crit.name = field<64>("Hana");
    crit.sexCode = 2;
    crit.ageCode = 3;
    crit.phone = field<16>("99");
    crit.languageCode = 4;
    cases.push_back({"UserSearchRequest", Encode(UserSearchRequest{0x0301, crit}),
                     golden(104, {{0, {0}},
                                  {1, {0x01, 0x03, 0, 0}},
                                  {5, ascii("h")},
                                  {21, ascii("Hana")},
                                  {85, {2}},
                                  {86, {3}},
                                  {87, ascii("99")},
                                  {103, {4}}}),
                     via(ParseUserSearchRequest)});

    // Asking for more puts the continuation key right after the first byte and moves the rest by
    // four, so 21 bytes become 25.
    cases.push_back(
        {"IdSearchMoreRequest", Encode(IdSearchMoreRequest{0xAABBCCDD, 0x0301, field<16>("gus")}),
         golden(
             25,
             {{0, {1}}, {1, {0xDD, 0xCC, 0xBB, 0xAA}}, {5, {0x01, 0x03, 0, 0}}, {9, ascii("gus")}}),
         via(ParseIdSearchMoreRequest)});

    // The same shift as for the id search: each field after the first byte lies four bytes later,
    // and 104 bytes become 108.
    cases.push_back({"UserSearchMoreRequest", Encode(UserSearchMoreRequest{0x44, 0x0301, crit}),
                     golden(108, {{0, {0}},
                                  {1, {0x44, 0, 0, 0}},
                                  {5, {0x01, 0x03, 0, 0}},
                                  {9, ascii("h")},
                                  {25, ascii("Hana")},
                                  {89, {2}},
                                  {90, {3}},
                                  {91, ascii("99")},
                                  {107, {4}}}),
                     via(ParseUserSearchMoreRequest)});

    // One row of a search reply. It adds up to 4 + 16 + 64 + 4 + 1 + 1 + 16 = 106 bytes, the size
    // that the search reply tests below count with.
    SearchResultEntry entry;
    entry.continuationKey = 0x01000002;
    entry.userId = field<16>("ivy");
    entry.name = wideName(u"Ivy");
    entry.birthday = (1990u << 16) | (1u << 8) | 2u;
    entry.sex = 1;
    entry.language = 2;
    entry.phone = field<16>("1234");
    cases.push_back({"SearchResultEntry", Encode(entry),
                     golden(106, {{0, {0x02, 0, 0, 0x01}},
                                  {4, ascii("ivy")},
                                  {20, {'I', 0, 'v', 0, 'y', 0}},
                                  {84, {2, 1, 0xC6, 0x07}},
                                  {88, {1}},
                                  {89, {2}},
                                  {90, ascii("1234")}}),
                     via(ParseSearchResultEntry)});
    return cases;
}

// The encoder is compared with the typed bytes first. The parser then starts from those bytes too,
// so once the encoder is right, a field read from the wrong place shows up in the second
// comparison.
TEST(ServerCommands, EncodersMatchHandWrittenLayoutsAndParsersRoundTrip)
{
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.encoded, c.expected);
        auto again = c.reparse(c.expected);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, c.expected);
    }
}

// A body may be longer than its layout but not shorter. The added byte must neither cause a
// refusal nor appear when the message is encoded again.
TEST(ServerCommands, ParsersRefuseBodiesOneByteShortAndIgnoreExtraBytes)
{
    for (const LayoutCase& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        const Body full(c.expected);
        // For a one-byte message such as CreateAccountReply this is already the empty body.
        EXPECT_FALSE(c.reparse(full.first(full.size() - 1)).has_value());
        EXPECT_FALSE(c.reparse(Body{}).has_value());
        Bytes longer = c.expected;
        longer.push_back(0xEE);
        auto again = c.reparse(longer);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, c.expected);
    }
}

// Builds a reply whose count byte need not match the entries that follow, so that a false count
// can be tested. The addressee and the count are each written as one byte and must stay below 256.
Bytes searchReplyBody(std::uint32_t addressee, std::size_t announced, std::size_t present)
{
    Bytes b = golden(5, {{0, {static_cast<std::uint8_t>(addressee), 0, 0, 0}},
                         {4, {static_cast<std::uint8_t>(announced)}}});
    for (std::size_t i = 0; i < present; ++i) {
        Bytes e(106, 0);
        // The keys count up from 1, so the key of an entry tells its place in the reply.
        e[0] = static_cast<std::uint8_t>(i + 1); // key
        e[4] = 'u';
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

// At most 100 entries are stored, and only those have to be present in the body. With 120
// announced, 100 entries are enough; with 9 announced, 8 are refused as a whole and not stored in
// part.
TEST(ServerCommands, SearchReplyStoresAtMostOneHundredAndNeverReadsPastBody)
{
    struct Case {
        std::size_t announced, present;
        bool accepted;
        std::size_t stored;
    } cases[] = {
        {0, 0, true, 0},       // empty first page
        {9, 9, true, 9},       // a full more-page
        {120, 120, true, 100}, // more than the table holds
        {120, 100, true, 100}, // only the stored ones need to be present
        {9, 8, false, 0},      // truncated
        {255, 99, false, 0},   // count larger than the body
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.announced << " announced, " << c.present << " sent");
        const Bytes body = searchReplyBody(7, c.announced, c.present);
        auto reply = ParseSearchReply(body);
        ASSERT_EQ(reply.has_value(), c.accepted);
        if (!reply)
            continue;
        EXPECT_EQ(reply->addressee, 7u);
        // count keeps the number that was announced, so for 120 it differs from the 100 entries
        // stored.
        EXPECT_EQ(reply->count, c.announced);
        ASSERT_EQ(reply->entries.size(), c.stored);
        // back must not be called on an empty list. For the others, the last key equals the number
        // stored only if the first entries were kept in order: of 120 sent, the last one kept has
        // key 100.
        if (c.stored > 0) {
            EXPECT_EQ(reply->entries.back().continuationKey, c.stored);
        }
    }
    // Four bytes hold the addressee but no count, so even an empty reply needs five.
    EXPECT_FALSE(ParseSearchReply(Bytes{7, 0, 0, 0}).has_value());
}

// count is left alone here, so the 2 in the fifth byte comes from the number of entries.
TEST(ServerCommands, SearchReplyEncodesCountAndEntries)
{
    SearchReply reply;
    reply.addressee = 0x0102;
    reply.entries.resize(2);
    reply.entries[1].continuationKey = 5;
    const Bytes body = Encode(reply);
    ASSERT_EQ(body.size(), 5u + 2 * 106);
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 5), (Bytes{0x02, 0x01, 0, 0, 2}));
    // The second entry starts after the five head bytes and one entry of 106; its first byte is
    // the low byte of the key.
    EXPECT_EQ(body[5 + 106], 5);
}

// One to 16 characters are accepted; the empty text and the one of 17 are refused rather than cut.
// Reading back must stop at the end of the field when it is full, and at the first zero when it is
// not.
TEST(ServerCommands, PasswordFieldUsesAllSixteenBytesWithoutTerminator)
{
    EXPECT_FALSE(MakePasswordField("").has_value());
    EXPECT_FALSE(MakePasswordField("0123456789abcdefg").has_value());
    auto full = MakePasswordField("0123456789abcdef");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->back(), 'f');
    EXPECT_EQ(PasswordText(*full), "0123456789abcdef");
    auto shortPw = MakePasswordField("pw");
    ASSERT_TRUE(shortPw.has_value());
    EXPECT_EQ(PasswordText(*shortPw), "pw");
    EXPECT_EQ((*shortPw)[2], 0);
}

// Checks by command number which bodies hold a password; 21100 stands for those that do not. A
// number with no name gives "unknown" and not an empty text.
TEST(ServerCommands, OnlyAccountLoginAndPasswordBodiesAreSecret)
{
    EXPECT_TRUE(CarriesPassword(21000));
    EXPECT_TRUE(CarriesPassword(21020));
    EXPECT_TRUE(CarriesPassword(21680));
    EXPECT_FALSE(CarriesPassword(21100));
    EXPECT_EQ(ServerCommandName(21130), "CmdRelayConnect");
    EXPECT_EQ(ServerCommandName(1), "unknown");
}

} // namespace
} // namespace norvelo
