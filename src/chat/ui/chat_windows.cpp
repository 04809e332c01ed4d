// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/chat_windows.h"

#include "chat/chat_message.h"
#include "chat/ui/msg_dlg.h"

#include <algorithm>

namespace norvelo {

// Keeps the list of open chat windows and routes each chat message to the right one, matching on
// peer id. Opening a chat and receiving a text both go through showOrOpen, which reuses a window
// before creating one and so keeps one per peer. Notices reach existing windows only. A window
// stays in the list until its close message arrives, which removes it before scheduling its
// deletion.
ChatWindows::ChatWindows(ChatLink& link, UiSink& mainWindow, Seams seams)
    : m_link(link)
    , m_mainWindow(mainWindow)
    , m_seams(std::move(seams))
{}

ChatWindows::~ChatWindows()
{
    // Windows already closed were taken off the list in OnChatClosed, so none is deleted twice.
    for (CMsgDlg* w : m_windows)
        delete w;
}

CMsgDlg* ChatWindows::find(std::u16string_view peerId) const
{
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [&](const CMsgDlg* w) { return w->GetPeerId() == peerId; });
    return it == m_windows.end() ? nullptr : *it;
}

CMsgDlg* ChatWindows::showOrOpen(const std::u16string& peerId)
{
    if (CMsgDlg* open = find(peerId)) {
        open->show();
        return open;
    }
    auto* window = new CMsgDlg(m_link, m_mainWindow);
    // The ids and language are set before CreateModeless, so the window has them when it is
    // created. An unset seam falls back to an empty id or the default language.
    window->SetUserIds(m_seams.ownId ? m_seams.ownId() : std::u16string(), peerId);
    window->SetLanguage(m_seams.language ? m_seams.language() : kDefaultUiLanguage);
    window->CreateModeless();
    m_windows.push_back(window);
    return window;
}

CMsgDlg* ChatWindows::OnOpenChat()
{
    const int page = m_seams.currentPage ? m_seams.currentPage() : 0;
    // Page -1, meaning no page tab, counts as the phone page; page 1, for example, ends here with
    // no window.
    if (page != 0 && page != -1)
        return nullptr;
    // Without a selected friend there is nobody to chat with: a window for an empty id could
    // never send or receive anything.
    const auto peer = m_seams.selectedFriendId ? m_seams.selectedFriendId() : std::nullopt;
    if (!peer || peer->empty())
        return nullptr;
    return showOrOpen(*peer);
}

CMsgDlg* ChatWindows::ShowMessageWindow(std::span<const std::uint8_t> payload)
{
    const auto delivery = parseTextDelivery(payload);
    // An unreadable payload or one without a sender is dropped before any window is opened for it.
    if (!delivery || delivery->senderId.empty())
        return nullptr;
    CMsgDlg* window = showOrOpen(delivery->senderId);
    window->AppendIncomingMessage(delivery->body);
    return window;
}

void ChatWindows::OnChatNotice(std::uintptr_t kind, std::span<const std::uint8_t> payload)
{
    CMsgDlg* window = find(wideIdFromBuffer(payload));
    if (!window)
        return;
    window->show();
    // Every kind other than 1 is treated as urgent, not just 0.
    if (kind == 1)
        window->ShowTypingStatus();
    else
        window->OnUrgentMessage();
}

void ChatWindows::OnChatClosed(std::intptr_t window)
{
    // Looked up by identity only: the value is never used as a pointer unless it is ours.
    const auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const CMsgDlg* w) {
        return reinterpret_cast<std::intptr_t>(w) == window;
    });
    if (it == m_windows.end())
        return;
    CMsgDlg* closing = *it;
    // Erased first, so that find() can no longer return the closing window and a new message from
    // this peer opens a fresh one. deleteLater puts off the destruction until control is back in
    // the event loop, letting any of the window's own code still on the stack finish.
    m_windows.erase(it);
    closing->hide();
    closing->deleteLater();
}

void ChatWindows::setLanguage(UiLanguage lang)
{
    for (CMsgDlg* window : m_windows)
        window->Retranslate(lang);
}

std::optional<std::intptr_t> ChatWindows::handleUiMessage(const UiMessage& m)
{
    switch (m.msg) {
    case UiMsg::WM_OPEN_CHAT:
        OnOpenChat();
        // 1 means the message was recognised, even when no window was opened; nullopt is kept for
        // messages that belong elsewhere.
        return 1;
    case UiMsg::WM_TEXT_MESSAGE_ARRIVED:
        ShowMessageWindow(m.payload);
        return 1;
    case UiMsg::WM_CHAT_NOTICE_ARRIVED:
        OnChatNotice(m.wParam, m.payload);
        return 1;
    case UiMsg::WM_CHAT_CLOSED:
        OnChatClosed(m.lParam);
        return 1;
    default:
        return std::nullopt;
    }
}

} // namespace norvelo
