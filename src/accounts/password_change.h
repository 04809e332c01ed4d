// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/accounts_backend.h"

#include <string>
#include <string_view>

namespace norvelo {

// The password window's request. Interface thread.
class PasswordChange {
public:
    static constexpr std::uint32_t kTimeoutMs = 8000;

    struct Outcome {
        bool handled = false;
        int message = 0; // text id for the message line; 0 empties it
        bool changed = false;
    };

    explicit PasswordChange(AccountsBackend& backend)
        : m_backend(backend)
    {}
    ~PasswordChange();
    PasswordChange(const PasswordChange&) = delete;
    PasswordChange& operator=(const PasswordChange&) = delete;

    void opened();
    void closed();

    // Apply: the password message when a field is empty, not acceptable, or the new one
    // differs from the repeated one; otherwise sends and `handled` with no message.
    Outcome apply(std::u16string_view current, std::u16string_view next,
                  std::u16string_view repeated);
    // WM_PASSWORD_RESULT: 0 failed or no answer in time, 1 wrong current password, 2 changed.
    Outcome onResult(int result);

    bool waiting() const { return m_waiting; }
    // The new password of the last successful change (normalised).
    const std::u16string& changedPassword() const { return m_changedTo; }

private:
    AccountsBackend& m_backend;
    bool m_open = false;
    bool m_waiting = false;
    std::u16string m_requested;
    std::u16string m_changedTo;
};

} // namespace norvelo
