// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's side of the chat: its open chat windows, at most one per peer, opened on
// the user's request or when a message arrives, handed the notices of their peers, and deleted
// when they close.

#include "chat/chat_link.h"
#include "res/ui_language.h"
#include "shell/ui_bus.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

class CMsgDlg;

class ChatWindows {
public:
    struct Seams {
        std::function<std::u16string()> ownId; // the logged-in user's id
        std::function<UiLanguage()> language;  // the main window's language now
        std::function<int()> currentPage;      // the main window's page tab; -1 without one
        // The user id of the friend list's selected row; nothing without a selection.
        std::function<std::optional<std::u16string>()> selectedFriendId;
    };

    // mainWindow receives the windows' WM_CHAT_CLOSED.
    ChatWindows(ChatLink& link, UiSink& mainWindow, Seams seams);
    ~ChatWindows();
    ChatWindows(const ChatWindows&) = delete;
    ChatWindows& operator=(const ChatWindows&) = delete;

    // ---- UI thread.
    // The first open window whose peer id is exactly this one; null when none.
    CMsgDlg* find(std::u16string_view peerId) const;
    const std::vector<CMsgDlg*>& windows() const { return m_windows; }

    // WM_OPEN_CHAT: a chat with the selected friend, on the phone page only. Gives the window
    // shown or opened; null when nothing was done.
    CMsgDlg* OnOpenChat();
    // WM_TEXT_MESSAGE_ARRIVED: the sender's window is shown, or opened, and given the message.
    CMsgDlg* ShowMessageWindow(std::span<const std::uint8_t> payload);
    // WM_CHAT_NOTICE_ARRIVED: wParam 1 typing, 0 urgent; only an open window takes it.
    void OnChatNotice(std::uintptr_t kind, std::span<const std::uint8_t> payload);
    // WM_CHAT_CLOSED: lParam names the closing window; one that is not open is ignored.
    void OnChatClosed(std::intptr_t window);

    // The main window switched its language: every open window follows.
    void setLanguage(UiLanguage lang);

    // The four messages above as the main window receives them; nothing for any other.
    std::optional<std::intptr_t> handleUiMessage(const UiMessage& message);

private:
    CMsgDlg* showOrOpen(const std::u16string& peerId);

    ChatLink& m_link;
    UiSink& m_mainWindow;
    Seams m_seams;
    std::vector<CMsgDlg*> m_windows;
};

} // namespace norvelo
