// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/engine_chat_link.h"
#include "chat/ui/chat_windows.h"
#include "shell/main_window_feature.h"

namespace norvelo {

class CNorveloDlg;
class Client;

// The chat windows on the main window: the messages and notices that open and feed them, and
// the Send a Message button for the friend list's selected row.
class ChatFeature final : public MainWindowFeature {
public:
    ChatFeature(CNorveloDlg& window, Client& client);

    ChatWindows& windows() { return m_chats; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void languageChanged(UiLanguage lang) override;

private:
    CNorveloDlg& m_window;
    EngineChatLink m_chatLink;
    ChatWindows m_chats;
};

} // namespace norvelo
