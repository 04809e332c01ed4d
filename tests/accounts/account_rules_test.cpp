// SPDX-License-Identifier: GPL-3.0-or-later
// The typing rules for ids and passwords, the account fields' limits and the account record.
#include "accounts/account_form.h"
#include "accounts/credential_rules.h"

#include <gtest/gtest.h>

#include <array>

namespace norvelo {
namespace {

// Checks the path from typed text to the bytes of the account request, without a server or back
// end. Tables of inputs cover the id and password rules and the limits applied while typing, then
// the form check is tried with one fault at a time. The last test follows one filled form through
// the record and its encoding into the finished request. The tests share no state and can run in
// any order.
TEST(CredentialRules, UserIdsAreOneToFifteenLowerCaseLettersAndDigits)
{
    struct Case {
        std::u16string_view id;
        bool ok;
    };
    // The limit lies between "abcdefghijklmno" with 15 characters and the same text plus "p" with
    // 16. Letters outside ASCII are refused even when they are lower case.
    for (const Case& c :
         {Case{u"abc123", true}, Case{u"a", true}, Case{u"abcdefghijklmno", true}, Case{u"", false},
          Case{u"abcdefghijklmnop", false}, Case{u"Abc", false}, Case{u"a-b", false},
          Case{u"a b", false}, Case{u"\u00e9t\u00e9", false}, Case{u"\u3042", false}})
        EXPECT_EQ(IsAcceptableUserId(c.id), c.ok) << std::string(c.id.begin(), c.id.end());
}

TEST(CredentialRules, PasswordsArePrintableAsciiLowerCasedAndAtMostSixteen)
{
    struct Case {
        std::u16string_view typed;
        std::optional<std::u16string_view> sent;
    };
    // Sixteen characters pass and seventeen give no password at all, rather than a shortened one.
    // Space and "~" are the two ends of printable ASCII and pass; tab and U+007F lie just outside
    // and do not.
    const Case cases[] = {
        {u"secret", u"secret"},
        {u"SeCrEt", u"secret"}, // the same password whichever window it is typed into
        {u"p@ss w0rd!~", u"p@ss w0rd!~"},
        {u"abcdefghijklmnop", u"abcdefghijklmnop"},
        {u"abcdefghijklmnopq", std::nullopt},
        {u"", std::nullopt},
        {u"caf\u00e9", std::nullopt}, // would reach the server as a different byte
        {u"\u3042bc", std::nullopt},  // U+3042 would be cut to 'B'
        {u"tab\there", std::nullopt},
        {u"del\u007f", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = NormalisePassword(c.typed);
        // Must stop the test on a mismatch: the comparison below reads both optionals, and reading
        // an empty one is undefined.
        ASSERT_EQ(got.has_value(), c.sent.has_value())
            << std::string(c.typed.begin(), c.typed.end());
        if (got) {
            EXPECT_EQ(*got, *c.sent);
        }
    }
}

TEST(CredentialRules, ASixteenCharacterPasswordFillsItsFieldWithoutTerminator)
{
    const PasswordBytes f = PasswordFieldOf(u"abcdefghijklmnop");
    // The last byte is a letter, not a zero, so reading the field back has to stop at its length.
    // A shorter password such as "ab" is followed by a zero.
    EXPECT_EQ(f.back(), 'p');
    EXPECT_EQ(PasswordText(f), "abcdefghijklmnop");
    EXPECT_EQ(PasswordFieldOf(u"ab")[2], 0);
}

TEST(AccountFields, LimitsWhileTyping)
{
    struct Case {
        std::u16string (*filter)(std::u16string);
        std::u16string in;
        std::u16string out;
    };
    const std::u16string name31(31, u'n');
    const std::u16string mail15(15, u'm');
    // Stray characters are dropped from a phone number, but text over the limit becomes empty
    // instead of being cut: 16 digits stay and 17 give nothing. Names turn empty at 32 characters
    // and mail at 16.
    const Case cases[] = {
        {FilterPhone, u"12a", u"12"},
        {FilterPhone, u"a1b2c3", u"123"},
        {FilterPhone, std::u16string(16, u'9'), std::u16string(16, u'9')},
        {FilterPhone, std::u16string(17, u'9'), u""},
        {FilterName, name31, name31},
        {FilterName, name31 + u"x", u""},
        {FilterMail, mail15, mail15},
        {FilterMail, mail15 + u"x", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.filter(c.in), c.out);
}

TEST(AccountFields, FormChecksRefuseBeforeAnythingIsBuilt)
{
    auto form = [](std::u16string id, std::u16string pw, std::u16string repeat) {
        AccountForm f;
        f.userId = std::move(id);
        f.password = std::move(pw);
        f.repeatedPassword = std::move(repeat);
        return f;
    };
    using E = AccountFormError;
    EXPECT_EQ(CheckAccountForm(form(u"alice", u"pw", u"pw")), E::None);
    EXPECT_EQ(CheckAccountForm(form(u"abcdefghijklmnop", u"pw", u"pw")), E::BadUserId);
    EXPECT_EQ(CheckAccountForm(form(u"Alice", u"pw", u"pw")), E::BadUserId);
    EXPECT_EQ(CheckAccountForm(form(u"alice", u"pw", u"px")), E::BadPassword);
    EXPECT_EQ(CheckAccountForm(form(u"alice", u"pw", u"")), E::BadPassword);
    // Two empty passwords match each other and are still refused, so equality alone is not enough.
    EXPECT_EQ(CheckAccountForm(form(u"alice", u"", u"")), E::BadPassword);
    EXPECT_EQ(CheckAccountForm(form(u"alice", u"p\u00e4", u"p\u00e4")), E::BadPassword);
}

TEST(AccountFields, RecordAndRequestCarryTheFieldsAtTheirOffsets)
{
    AccountForm f;
    f.userId = u"alice";
    f.password = f.repeatedPassword = u"PassWord";
    f.name = u"\u5c71\u7530";
    f.phone = u"0123";
    f.mail = u"a@b.c";
    f.birthday = {1970, 3, 5};
    f.sexItem = 0;      // female
    f.languageItem = 2; // Japanese
    const AccountRecord r = FillAccountRecord(f);
    // Year, month and day are packed as 1970 * 65536 + 3 * 256 + 5 = 129106693.
    EXPECT_EQ(r.Birthday, 129106693u);
    // Sex and language are stored as the item's index plus one: item 0 gives 1 and item 2 gives 3.
    // That leaves 0 for no selection, index -1, as checked at the end.
    EXPECT_EQ(r.Sex, 1);
    EXPECT_EQ(r.Language, 3);

    std::array<std::uint8_t, AccountRecord::kSize> rec{};
    r.encodeInto(rec);
    // The explicit length 6 keeps the terminating zero in the comparison; without it the string
    // would end after "alice".
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + 6), std::string("alice\0", 6));
    EXPECT_EQ(std::string(rec.begin() + 16, rec.begin() + 24), "password");
    // The name is stored as UTF-16 with the low byte first, so U+5C71 becomes 0x71, 0x5C. The
    // mail's "a" is likewise followed by a zero byte.
    EXPECT_EQ(rec[32], 0x71);
    EXPECT_EQ(rec[33], 0x5c);
    EXPECT_EQ(std::string(rec.begin() + 102, rec.begin() + 106), "0123");
    EXPECT_EQ(rec[118], 'a');
    EXPECT_EQ(rec[119], 0);

    const auto wire = Encode(MakeCreateAccountRequest(r));
    ASSERT_EQ(wire.size(), 154u);
    EXPECT_EQ(wire[32], 0xF2);
    EXPECT_EQ(wire[33], 0x03);
    // The bytes 05 03 B2 07, lowest first, give the record's birthday again.
    EXPECT_EQ(wire[98] | wire[99] << 8 | wire[100] << 16 | wire[101] << 24, 129106693);
    EXPECT_EQ(wire[102], 1);
    EXPECT_EQ(wire[103], 3);

    AccountForm none = f;
    none.sexItem = none.languageItem = -1;
    const AccountRecord n = FillAccountRecord(none);
    EXPECT_EQ(n.Sex, 0);
    EXPECT_EQ(n.Language, 0);
}

} // namespace
} // namespace norvelo
