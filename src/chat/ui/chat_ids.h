// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Controls, commands and timers of the chat window, with their numbers. Every control's
// objectName is "ctl_<id>" and every menu and tool-bar action carries its command number.

namespace norvelo::chat {

enum class ChatControl : int {
    FormatBar = 420,
    FontNameCombo = 958,
    FontSizeCombo = 959,
    HistoryPane = 914,
    InputBox = 916,
    SendButton = 918,
    StatusPane = 928,
    ToolBar = 222,
};

enum class ChatCommand : int {
    ViewToolbar = 224,
    ViewStatusbar = 225,
    Save = 615,
    Help = 974,
    Urgent = 977,
    DeleteAll = 988,
    BackgroundColor = 989,
    SelectAll = 11480,
    Print = 11482,
    Close = 11483,
    Delete = 11484,
    Copy = 57634,
    Cut = 57635,
    Paste = 57637,
    About = 57664,
    // The formatting bar.
    Bold = 924,
    Italic = 925,
    Underline = 926,
    TextColor = 927,
};

// The items of the two colour popups.
inline constexpr int kFirstTextColorItem = 700;
inline constexpr int kLastTextColorItem = 709;
inline constexpr int kFirstBoardColorItem = 183;
inline constexpr int kLastBoardColorItem = 192;

constexpr int toInt(ChatControl id)
{
    return static_cast<int>(id);
}
constexpr int toInt(ChatCommand id)
{
    return static_cast<int>(id);
}

inline constexpr int IDT_TYPING_STATUS = 11111;
inline constexpr int kTypingStatusMs = 5000;
inline constexpr int kStatusBarHeight = 20;
inline constexpr int kFormatBarHeight = 22;
inline constexpr int kSendButtonWidth = 40;

} // namespace norvelo::chat
