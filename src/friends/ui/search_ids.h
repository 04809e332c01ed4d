// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Control and command numbers of the user-search window and its result list; each widget's
// objectName is "ctl_<number>".
namespace norvelo::search_ctl {

inline constexpr int kSearch = 3;
inline constexpr int kDetails = 4;
inline constexpr int kClear = 5;
inline constexpr int kMore = 1070;
inline constexpr int kClose = 1215;

inline constexpr int kUserIdLabel = 1117;
inline constexpr int kNameLabel = 1118;
inline constexpr int kAgeLabel = 1119;
inline constexpr int kSexLabel = 1120;
inline constexpr int kLanguageLabel = 1123;
inline constexpr int kPhoneLabel = 1124;

inline constexpr int kUserId = 1127;
inline constexpr int kPhone = 1131;
inline constexpr int kName = 1132;
inline constexpr int kSex = 1134;
inline constexpr int kLanguage = 1135;
inline constexpr int kAge = 1169;

// The line that says why a search was refused, and the result list.
inline constexpr int kMessage = 2790;
inline constexpr int kResultList = 2791;

// The result list's menu.
inline constexpr int kCallCommand = 900;
inline constexpr int kAddFriendCommand = 984;

} // namespace norvelo::search_ctl
