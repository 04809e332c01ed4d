// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "friends/blocked_friends.h"
#include "friends/ui/block_list_dlg.h"
#include "shell/main_window_feature.h"

namespace norvelo {

class BlockList;
class CNorveloDlg;
class Client;
class Engine;

// The block list as the main window sees it: its dialog from the main menu and the friend
// list's Block item. Each change is saved at once; a failed save is told in the status bar.
class BlockListFeature final : public MainWindowFeature, private BlockListStore {
public:
    BlockListFeature(CNorveloDlg& window, Client& client);

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;

    // UI thread.
    void OnBlockList();
    BlockToggle OnBlockSelected();

private:
    std::vector<std::u16string> blockedIds() const override;
    BlockList::AddResult addBlockedId(std::u16string_view id) override;
    void removeBlockedId(std::u16string_view id) override;
    // Loads the list when an earlier attempt could not read it; false while it still cannot.
    bool ensureLoaded();
    void save();

    CNorveloDlg& m_window;
    Engine& m_engine;
    BlockList& m_list;
};

} // namespace norvelo
