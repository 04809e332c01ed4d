// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/retry_table.h"
#include "protocol/server_commands.h"

#include <cstdint>
#include <string_view>

namespace norvelo {

// The windows whose server replies and time-outs the engine delivers only while they are open.
enum class AccountsDialog { Login, Account, Password };

// What the login, account and password windows need from the command link and the engine.
// Interface thread.
class AccountsBackend {
public:
    virtual ~AccountsBackend() = default;

    // ---- The command link. False when the request could not be sent.
    virtual bool sendLogin(std::u16string_view userId, std::u16string_view password) = 0;
    virtual bool sendCreateAccount(const CreateAccountRequest& request) = 0;
    virtual bool sendChangePassword(const PasswordBytes& current, const PasswordBytes& next) = 0;

    // ---- The engine.
    // Adds (or refreshes) or removes the one-shot time-out of a window's request.
    virtual void scheduleTimeout(RetryKind kind, std::uint32_t intervalMs, bool add) = 0;
    virtual void setDialogOpen(AccountsDialog dialog, bool open) = 0;
    // False until the engine has its retry table, and again after the link has been shut down.
    virtual bool linkReady() const = 0;
    virtual ServerLinkState linkState() const = 0;
    virtual void setLinkState(ServerLinkState state) = 0;
    // The server accepted the login of `userId`: take the id as the own one, enter
    // ServerLoggedIn and start what follows a login (address echo, NAT test, online text).
    virtual void completeLogin(std::u16string_view userId) = 0;
};

} // namespace norvelo
