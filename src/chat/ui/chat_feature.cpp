// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/chat_feature.h"

#include "client/client.h"
#include "controls/control_ids.h"
#include "shell/norvelo_dlg.h"

namespace norvelo {

namespace {

// Connects the chat windows to the main window: window messages are passed on to them, and the
// send command is turned into an open-chat message. The functions built here let the chat windows
// ask for the own id, language, page and selected friend at the moment of use, so no stale copies
// are kept. They capture both arguments by reference, so the window and client must outlive the
// feature.
ChatWindows::Seams chatSeams(CNorveloDlg& window, Client& client)
{
    return ChatWindows::Seams{[&client] { return client.ownId(); },
                              [&window] { return window.language(); },
                              [&window] { return window.currentPage(); },
                              [&window]() -> std::optional<std::u16string> {
                                  const FriendSelection* selection = window.friendSelection();
                                  if (!selection)
                                      return std::nullopt;
                                  std::u16string id = selection->selectedId();
                                  if (id.empty())
                                      return std::nullopt;
                                  return id;
                              }};
}

} // namespace

// m_chatLink must stay declared before m_chats in the class, because m_chats is constructed with a
// reference to it.
ChatFeature::ChatFeature(CNorveloDlg& window, Client& client)
    : m_window(window)
    , m_chatLink(client.engine())
    , m_chats(m_chatLink, client.engine().ui(), chatSeams(window, client))
{
    m_chatLink.install();
}

std::vector<UiMsg> ChatFeature::handledMessages() const
{
    return {UiMsg::WM_OPEN_CHAT, UiMsg::WM_TEXT_MESSAGE_ARRIVED, UiMsg::WM_CHAT_NOTICE_ARRIVED,
            UiMsg::WM_CHAT_CLOSED};
}

std::vector<int> ChatFeature::handledCommands() const
{
    return {toInt(CommandId::SendMessage)};
}

std::intptr_t ChatFeature::handleUiMessage(const UiMessage& message)
{
    return m_chats.handleUiMessage(message).value_or(0);
}

void ChatFeature::handleCommand(int commandId)
{
    // The message carries no peer: ChatWindows reads the page and the selected friend itself when
    // it handles the request.
    if (commandId == toInt(CommandId::SendMessage))
        m_window.handleUiMessage(UiMessage{UiMsg::WM_OPEN_CHAT, 0, 0, {}});
}

void ChatFeature::languageChanged(UiLanguage lang)
{
    m_chats.setLanguage(lang);
}

} // namespace norvelo
