// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/accounts_backend.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace norvelo::test {

// Records what the windows ask of the link and the engine.
class FakeAccountsBackend final : public AccountsBackend {
public:
    // Holds strings of its own, because the views passed to sendLogin need not stay valid after
    // the call.
    struct Login {
        std::u16string userId;
        std::u16string password;
    };
    struct Timeout {
        RetryKind kind;
        std::uint32_t intervalMs;
        bool add;
    };

    // Reports the request as sent and does nothing more. No reply follows by itself; the test
    // supplies one through the controller, the windows or the dialog.
    bool sendLogin(std::u16string_view userId, std::u16string_view password) override
    {
        logins.push_back({std::u16string(userId), std::u16string(password)});
        return true;
    }
    bool sendCreateAccount(const CreateAccountRequest& request) override
    {
        accounts.push_back(request);
        return true;
    }
    bool sendChangePassword(const PasswordBytes& current, const PasswordBytes& next) override
    {
        passwordChanges.push_back({current, next});
        return true;
    }
    // No timer runs here. timeouts keeps the full history, cancellations included, while armed
    // keeps the last word per kind: add true arms it, add false disarms it.
    void scheduleTimeout(RetryKind kind, std::uint32_t intervalMs, bool add) override
    {
        timeouts.push_back({kind, intervalMs, add});
        armed[kind] = add;
    }
    void setDialogOpen(AccountsDialog dialog, bool open) override { dialogOpen[dialog] = open; }
    bool linkReady() const override { return ready; }
    ServerLinkState linkState() const override { return state; }
    void setLinkState(ServerLinkState s) override { state = s; }
    // Moves the link state on as part of completing the login, so a test that simulates a
    // reconnect has to set ServerUp again first.
    void completeLogin(std::u16string_view userId) override
    {
        completed.emplace_back(userId);
        state = ServerLinkState::ServerLoggedIn;
    }

    bool isArmed(RetryKind kind) const
    {
        // Looks the kind up with find because operator[] would insert an entry and cannot be used
        // in a const method. A kind that was never scheduled counts as not armed.
        const auto it = armed.find(kind);
        return it != armed.end() && it->second;
    }
    bool isOpen(AccountsDialog d) const
    {
        const auto it = dialogOpen.find(d);
        return it != dialogOpen.end() && it->second;
    }

    // Starts with a link that is ready and up, so tests can send requests without setting it up
    // first.
    bool ready = true;
    ServerLinkState state = ServerLinkState::ServerUp;
    std::vector<Login> logins;
    std::vector<CreateAccountRequest> accounts;
    std::vector<std::pair<PasswordBytes, PasswordBytes>> passwordChanges;
    std::vector<Timeout> timeouts;
    std::map<RetryKind, bool> armed;
    std::map<AccountsDialog, bool> dialogOpen;
    std::vector<std::u16string> completed;
};

} // namespace norvelo::test
