// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/engine_accounts_backend.h"
#include "accounts/ui/accounts_windows.h"
#include "accounts/ui/remembered_login.h"
#include "shell/main_window_feature.h"

namespace norvelo {

class CNorveloDlg;
class Client;

// The login, account creation and password change on the main window, and the remembered
// login they start from and write back at an orderly end.
class AccountsFeature final : public MainWindowFeature {
public:
    AccountsFeature(CNorveloDlg& window, Client& client);
    ~AccountsFeature() override;

    AccountsWindows& windows() { return m_accounts; }

    std::vector<UiMsg> handledMessages() const override;
    std::vector<int> handledCommands() const override;
    std::intptr_t handleUiMessage(const UiMessage& message) override;
    void handleCommand(int commandId) override;
    void serverLinkUp() override;
    void loginDue() override;
    void languageChanged(UiLanguage lang) override;
    void saveAtExit() override;

private:
    // Reads the remembered login into the controller, once.
    void loadStoredLogin();

    EngineAccountsBackend m_backend;
    RememberedLogin m_remembered;
    AccountsWindows m_accounts;
    bool m_storedLoaded = false;
};

} // namespace norvelo
