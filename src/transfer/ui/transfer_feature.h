// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shell/main_window_feature.h"
#include "transfer/ui/transfer_windows.h"

namespace norvelo {

class CNorveloDlg;
class Client;

// The file transfer on the main window: the tool bar's Send File button and the friend list's
// Send File entry for the selected friend, and the file-send and file-receive windows.
class TransferFeature final : public MainWindowFeature {
public:
    TransferFeature(CNorveloDlg& window, Client& client);

    FileTransferWindows& windows() { return m_windows; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void windowReady() override;
    void languageChanged(UiLanguage lang) override;

private:
    CNorveloDlg& m_window;
    FileTransferWindows m_windows;
};

} // namespace norvelo
