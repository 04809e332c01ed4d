// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the account window collects, its typing limits, its checks and the records built
// from it.

#include "engine/account_record.h"
#include "protocol/server_commands.h"

#include <string>

namespace norvelo {

// Limits applied each time a field changes: a text past its limit empties the field.
std::u16string FilterName(std::u16string text);  // 32 characters or more: emptied
std::u16string FilterPhone(std::u16string text); // non-digits removed; more than 16: emptied
std::u16string FilterMail(std::u16string text);  // 16 characters or more: emptied

struct CalendarDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
};

// year * 65536 + month * 256 + day.
std::uint32_t EncodeBirthday(const CalendarDate& date);

struct AccountForm {
    std::u16string userId;
    std::u16string password;
    std::u16string repeatedPassword;
    std::u16string name;
    std::u16string phone;
    std::u16string mail;
    CalendarDate birthday;
    int sexItem = -1;      // 0 female, 1 male, -1 nothing chosen
    int languageItem = -1; // 0 Chinese .. 3 Korean, -1 nothing chosen
};

enum class AccountFormError { None, BadUserId, BadPassword };

// The id by the login rule; both passwords given, equal and acceptable to the password rule.
AccountFormError CheckAccountForm(const AccountForm& form);

// The record of a checked form: 8-bit id, password (normalised) and phone, UTF-16 name and
// mail, the birthday, and the combo items as codes (item + 1, 0 when nothing is chosen).
AccountRecord FillAccountRecord(const AccountForm& form);

CreateAccountRequest MakeCreateAccountRequest(const AccountRecord& record);

} // namespace norvelo
