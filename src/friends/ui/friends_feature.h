// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/ui/friend_list_controller.h"
#include "shell/main_window_feature.h"

namespace norvelo {

class CNorveloDlg;
class Client;

// The friend list on the phone page, the call box's items and adding and removing friends, as
// the main window sees them; the list's selected row is the window's friend selection.
class FriendsFeature final : public MainWindowFeature, public FriendSelection {
public:
    FriendsFeature(CNorveloDlg& window, Client& client);

    FriendListController& controller() { return m_controller; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void windowReady() override;

    std::optional<int> selectedImage() const override;
    std::u16string selectedId() const override;
    void setCallPartner(const std::u16string& id) override;
    void setCallsBarred() override;

private:
    CNorveloDlg& m_window;
    FriendListController m_controller;
};

} // namespace norvelo
