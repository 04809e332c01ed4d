// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/account_form.h"
#include "accounts/accounts_backend.h"

namespace norvelo {

// The account window's request: the checks, the create-account request with its time-out,
// and what a reply means. One request at a time; a reply or time-out with no request out is
// ignored. Interface thread.
class AccountCreation {
public:
    static constexpr std::uint32_t kTimeoutMs = 80000;

    enum class Verdict { Ignored, Created, Message };
    struct Outcome {
        Verdict verdict = Verdict::Ignored;
        int message = 0; // text id for the message line, with Verdict::Message
    };

    explicit AccountCreation(AccountsBackend& backend)
        : m_backend(backend)
    {}
    ~AccountCreation();
    AccountCreation(const AccountCreation&) = delete;
    AccountCreation& operator=(const AccountCreation&) = delete;

    // The window was shown or closed; closing forgets the request.
    void opened();
    void closed();

    // OK: a refusal message (nothing sent), or the connecting text once the request is out.
    Outcome submit(const AccountForm& form);
    // WM_ACCOUNT_RESULT: 0 created, 1 or 3 the id exists, 4 no answer in time.
    Outcome onResult(int result);

    bool waiting() const { return m_waiting; }

private:
    AccountsBackend& m_backend;
    bool m_open = false;
    bool m_waiting = false;
};

} // namespace norvelo
