// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Controls, commands and timers of the chat window, with their numbers. Every control's
// objectName is "ctl_<id>" and every menu and tool-bar action carries its command number.

namespace norvelo::chat {

enum class ChatControl : int {
    FormatBar = 420,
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
};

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
