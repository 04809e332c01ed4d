// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// String-table ids of the texts the login, account and password windows show. Any id of a row
// gives the row's text in every language.
namespace norvelo::accounts_text {

// Names the numeric text ids that the account code hands out in place of strings. LoginController
// passes them to its view, and AccountCreation returns them in its Outcome, where 0 means no
// message and so can't be a text id.
inline constexpr int kLoginWelcome = 193;
inline constexpr int kUserIdLabel = 13502;
inline constexpr int kPasswordLabel = 13503;
inline constexpr int kLogin = 13504;
inline constexpr int kSaveLogin = 13505;
inline constexpr int kNewAccount = 13506;
inline constexpr int kCancel = 13507;
// This id and the next serve two windows: login and account creation both use them for input
// refused before anything is sent.
inline constexpr int kBadUserId = 108;
inline constexpr int kBadPassword = 109;
// The login reply picks between these two: 0 gives kNoSuchUser, 1 gives kWrongPassword.
inline constexpr int kNoSuchUser = 148;
inline constexpr int kWrongPassword = 149;
inline constexpr int kLoggingIn = 131;

inline constexpr int kAccountTitle = 143;
inline constexpr int kMale = 105;
inline constexpr int kFemale = 107;
inline constexpr int kAccountUserId = 13521;
inline constexpr int kAccountPassword = 13522;
inline constexpr int kAccountRepeat = 13523;
inline constexpr int kAccountName = 13524;
// Ids don't follow the order of the list: this is 13527, the next 13525.
inline constexpr int kAccountBirthday = 13527;
inline constexpr int kAccountSex = 13525;
inline constexpr int kAccountLanguage = 13528;
inline constexpr int kAccountPhone = 13526;
inline constexpr int kAccountMail = 13529;
inline constexpr int kAccountCreate = 13530;
inline constexpr int kConnecting = 144;
inline constexpr int kIdExists = 145;
inline constexpr int kNoResponse = 146;

inline constexpr int kPasswordCaption = 338;
inline constexpr int kPasswordHeading = 339;
inline constexpr int kCurrentPassword = 340;
inline constexpr int kNewPassword = 341;
inline constexpr int kRepeatPassword = 342;
inline constexpr int kApply = 343;
inline constexpr int kClose = 1023;
inline constexpr int kBadCurrentPassword = 345;
inline constexpr int kPasswordChanged = 346;

} // namespace norvelo::accounts_text
