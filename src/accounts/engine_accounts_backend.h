// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/accounts_backend.h"

namespace norvelo {

class Engine;
class ServerLink;

// The login, account and password windows' way to the real command link and engine.
// Construct it on the interface thread once both exist, once per engine: it registers the
// actions of the three dialogs' time-outs, which stay with the engine.
class EngineAccountsBackend final : public AccountsBackend {
public:
    EngineAccountsBackend(Engine& engine, ServerLink& link);

    bool sendLogin(std::u16string_view userId, std::u16string_view password) override;
    bool sendCreateAccount(const CreateAccountRequest& request) override;
    bool sendChangePassword(const PasswordBytes& current, const PasswordBytes& next) override;
    void scheduleTimeout(RetryKind kind, std::uint32_t intervalMs, bool add) override;
    void setDialogOpen(AccountsDialog dialog, bool open) override;
    bool linkReady() const override;
    ServerLinkState linkState() const override;
    void setLinkState(ServerLinkState state) override;
    void completeLogin(std::u16string_view userId) override;

private:
    static void registerTimeouts(Engine& engine);

    Engine& m_engine;
    ServerLink& m_link;
};

} // namespace norvelo
