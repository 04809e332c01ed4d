// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Control numbers of the login, account and password windows; each widget's objectName is
// "ctl_<number>".
namespace norvelo::accounts_ctl {

// Gives the widgets of the three account windows their numbers, from which their object names are
// built. A number identifies a widget only within its own dialog, as some are used in more than
// one, so a search by name has to start from the right dialog. kOk and kCancel are widget numbers
// and not dialog results: QDialog::Rejected is 0, while kCancel is 2.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;

// Login dialog.
inline constexpr int kLoginMessage = 911;
inline constexpr int kLoginUserIdLabel = 1087;
inline constexpr int kLoginPasswordLabel = 1088;
inline constexpr int kLoginUserId = 917;
inline constexpr int kLoginPassword = 922;
inline constexpr int kLoginSave = 618;
inline constexpr int kLoginNewAccount = 960;
inline constexpr int kLoginLogo = 944;
// Shares its value with kLoginNewAccount but is a result code. Being neither Accepted (1) nor
// Rejected (0), it makes QDialog::done() emit neither accepted nor rejected.
inline constexpr int kLoginEndedByLogin = 960; // the dialog's result after a login

// Account dialog.
inline constexpr int kAccountMessage = 910;
// 917 and 922 are also the id and password fields of the login dialog.
inline constexpr int kAccountUserId = 917;
inline constexpr int kAccountPassword = 922;
inline constexpr int kAccountRepeat = 923;
inline constexpr int kAccountName = 919;
inline constexpr int kAccountSex = 913;
inline constexpr int kAccountBirthday = 617;
inline constexpr int kAccountPhone = 921;
inline constexpr int kAccountLanguage = 915;
inline constexpr int kAccountMail = 942;
// Label numbers do not follow the order of the rows: birthday is 1085, after phone 1083 and mail
// 1084. They have to be listed one by one, not counted up from the first.
inline constexpr int kAccountUserIdLabel = 1075;
inline constexpr int kAccountPasswordLabel = 1077;
inline constexpr int kAccountRepeatLabel = 1079;
inline constexpr int kAccountNameLabel = 1081;
inline constexpr int kAccountSexLabel = 1082;
inline constexpr int kAccountPhoneLabel = 1083;
inline constexpr int kAccountMailLabel = 1084;
inline constexpr int kAccountBirthdayLabel = 1085;
inline constexpr int kAccountLanguageLabel = 1086;
inline constexpr int kAccountStarUserId = 1029;
inline constexpr int kAccountStarPassword = 1030;
inline constexpr int kAccountStarRepeat = 1031;

// Password dialog.
inline constexpr int kPasswordMessage = 1211;
inline constexpr int kPasswordCurrentLabel = 1208;
inline constexpr int kPasswordNewLabel = 1209;
inline constexpr int kPasswordRepeatLabel = 1210;
inline constexpr int kPasswordCurrent = 1212;
inline constexpr int kPasswordNew = 1205;
inline constexpr int kPasswordRepeat = 1207;
inline constexpr int kPasswordGroup = 1214;

} // namespace norvelo::accounts_ctl
