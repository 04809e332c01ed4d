// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/account_form.h"

#include "accounts/credential_rules.h"
#include "engine/user_id.h"

#include <algorithm>
#include <span>

namespace norvelo {

namespace {

// Turns what the account window collected into the record and the request for the server. The
// Filter functions limit single fields, CheckAccountForm() judges the id and the passwords,
// FillAccountRecord() packs the form into fields and MakeCreateAccountRequest() copies these and
// adds the client version.
constexpr std::size_t kNameLimit = 32;
constexpr std::size_t kPhoneLimit = 16;
constexpr std::size_t kMailLimit = 16;

// UTF-16LE into a zero-filled field, always leaving room for a terminating unit.
void putUtf16(std::u16string_view text, std::span<std::uint8_t> field)
{
    // Whole units less one for the terminator: a 32-byte field takes at most 15. The field must
    // have at least two bytes, or the subtraction wraps.
    const std::size_t units = std::min(text.size(), field.size() / 2 - 1);
    for (std::size_t i = 0; i < units; ++i) {
        field[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        field[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

std::uint8_t itemCode(int item, int count)
{
    // With a count of 2, item 1 gives code 2, while -1 and 2 both give 0.
    return item >= 0 && item < count ? static_cast<std::uint8_t>(item + 1) : 0;
}

} // namespace

std::u16string FilterName(std::u16string text)
{
    if (text.size() >= kNameLimit)
        text.clear();
    return text;
}

std::u16string FilterPhone(std::u16string text)
{
    // Digits are picked out before the length test, so separators don't count towards the limit.
    std::erase_if(text, [](char16_t c) { return c < u'0' || c > u'9'; });
    if (text.size() > kPhoneLimit)
        text.clear();
    return text;
}

std::u16string FilterMail(std::u16string text)
{
    if (text.size() >= kMailLimit)
        text.clear();
    return text;
}

std::uint32_t EncodeBirthday(const CalendarDate& date)
{
    // 17 May 2000 gives 131072000 + 1280 + 17 = 131073297. The masks keep month and day within one
    // byte each.
    return static_cast<std::uint32_t>(date.year) * 65536u +
           static_cast<std::uint32_t>(date.month & 0xFF) * 256u +
           static_cast<std::uint32_t>(date.day & 0xFF);
}

AccountFormError CheckAccountForm(const AccountForm& form)
{
    if (!IsAcceptableUserId(form.userId))
        return AccountFormError::BadUserId;
    // The two texts are compared as typed, before lower-casing, so "Abc" and "abc" count as
    // different.
    if (form.password.empty() || form.password != form.repeatedPassword ||
        !NormalisePassword(form.password))
        return AccountFormError::BadPassword;
    return AccountFormError::None;
}

AccountRecord FillAccountRecord(const AccountForm& form)
{
    AccountRecord r;
    WideToUserId(std::u16string_view(form.userId).substr(0, kUserIdMaxLength), r.UserId);
    // A refused password leaves the field as the new record has it, so the form has to pass
    // CheckAccountForm() first.
    if (const auto password = NormalisePassword(form.password))
        r.Password = PasswordFieldOf(*password);
    putUtf16(form.name, r.Name);
    r.Birthday = EncodeBirthday(form.birthday);
    r.Sex = itemCode(form.sexItem, 2);
    r.Language = itemCode(form.languageItem, 4);
    const std::u16string phone = FilterPhone(form.phone);
    WideToUserId(phone, r.Phone);
    putUtf16(form.mail, r.Mail);
    return r;
}

CreateAccountRequest MakeCreateAccountRequest(const AccountRecord& record)
{
    CreateAccountRequest q;
    q.userId = record.UserId;
    q.password = record.Password;
    q.clientVersion = kClientVersionCode;
    q.name = record.Name;
    q.birthday = record.Birthday;
    q.sex = record.Sex;
    q.language = record.Language;
    q.phone = record.Phone;
    q.mail = record.Mail;
    return q;
}

} // namespace norvelo
