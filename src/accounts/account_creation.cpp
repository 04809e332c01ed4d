// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/account_creation.h"

#include "accounts/accounts_texts.h"
#include "accounts/credential_rules.h"
#include "platform/secure_zero.h"

namespace norvelo {

// Runs one create-account request at a time for the account window. opened() makes it ready,
// submit() checks the form, sends the request and starts the time-out, and onResult() turns a
// result code into success or a message. m_open and m_waiting gate both calls, so a submit while
// waiting and a result while idle come back as Ignored. Destruction with the window still open
// goes through closed().
AccountCreation::~AccountCreation()
{
    if (m_open)
        closed();
}

void AccountCreation::opened()
{
    m_open = true;
    m_waiting = false;
    m_backend.setDialogOpen(AccountsDialog::Account, true);
}

void AccountCreation::closed()
{
    // Only a waiting request has a time-out to remove, so this runs before the flag is cleared.
    if (m_waiting)
        m_backend.scheduleTimeout(RetryKind::RetryAccountTimeout, kTimeoutMs, false);
    m_waiting = false;
    m_open = false;
    m_backend.setDialogOpen(AccountsDialog::Account, false);
}

AccountCreation::Outcome AccountCreation::submit(const AccountForm& form)
{
    if (!m_open || m_waiting)
        return {};
    switch (CheckAccountForm(form)) {
    case AccountFormError::BadUserId:
        return {Verdict::Message, accounts_text::kBadUserId};
    case AccountFormError::BadPassword:
        return {Verdict::Message, accounts_text::kBadPassword};
    case AccountFormError::None:
        break;
    }
    AccountRecord record = FillAccountRecord(form);
    CreateAccountRequest request = MakeCreateAccountRequest(record);
    // The request holds its own password by now, so the record's copy is wiped before the send.
    SecureZero(record.Password);
    m_backend.sendCreateAccount(request);
    SecureZero(request.password);
    m_backend.scheduleTimeout(RetryKind::RetryAccountTimeout, kTimeoutMs, true);
    m_waiting = true;
    return {Verdict::Message, accounts_text::kConnecting};
}

AccountCreation::Outcome AccountCreation::onResult(int result)
{
    if (!m_open || !m_waiting)
        return {};
    int message = 0;
    switch (result) {
    case 0:
        break;
    case 1:
    case 3:
        message = accounts_text::kIdExists;
        break;
    case 4:
        message = accounts_text::kNoResponse;
        break;
    default:
        return {}; // no verdict: keep waiting
    }
    // Every verdict, no answer included, lets the user submit again.
    m_waiting = false;
    m_backend.scheduleTimeout(RetryKind::RetryAccountTimeout, kTimeoutMs, false);
    if (message == 0)
        return {Verdict::Created, 0};
    return {Verdict::Message, message};
}

} // namespace norvelo
