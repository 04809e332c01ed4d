// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/friend_requests.h"
#include "friends/link_search_sender.h"
#include "friends/user_search.h"
#include "shell/main_window_feature.h"

#include <memory>

namespace norvelo {

class CFriendSearch;
class CNorveloDlg;
class Client;

// The user-search window on the main window: the tool bar's Search opens it, the search
// replies fill its list, and a result is called or added as a friend from there.
class SearchFeature final : public MainWindowFeature {
public:
    SearchFeature(CNorveloDlg& window, Client& client);
    ~SearchFeature() override;

    CFriendSearch& searchWindow() { return *m_dialog; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void languageChanged(UiLanguage lang) override;

private:
    CNorveloDlg& m_window;
    LinkSearchSender m_sender;
    UserSearch m_search;
    FriendRequests m_requests;
    std::unique_ptr<CFriendSearch> m_dialog;
};

} // namespace norvelo
