// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/data_folder.h"
#include "shell/main_window_feature.h"
#include "whiteboard/board_link.h"
#include "whiteboard/ui/whiteboard_panel.h"

#include <memory>

namespace norvelo {

class CNorveloDlg;
class Client;

// The whiteboard on the main window's whiteboard page: the canvas and its tool bar, the
// partner's actions that arrive during a call, and the page's Clear button.
class WhiteboardFeature final : public MainWindowFeature {
public:
    // dataFolder: where the whiteboard's folders are.
    WhiteboardFeature(CNorveloDlg& window, Client& client,
                      const std::filesystem::path& dataFolder = DataFolder());
    ~WhiteboardFeature() override;

    WhiteboardPanel& panel() { return *m_panel; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void windowReady() override;

private:
    CNorveloDlg& m_window;
    EngineBoardLink m_link;
    std::unique_ptr<WhiteboardPanel> m_panel;
};

} // namespace norvelo
