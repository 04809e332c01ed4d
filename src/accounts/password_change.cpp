// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/password_change.h"

#include "accounts/accounts_texts.h"
#include "accounts/credential_rules.h"
#include "platform/secure_zero.h"

namespace norvelo {

// Runs one password change at a time for an open window. opened() arms the object, apply() checks
// the three texts, sends the two password fields and starts the time-out, and onResult() turns the
// result into a message and keeps the new password on success. m_open and m_waiting gate all this:
// a call in the wrong state gets an Outcome with `handled` false. The destructor closes a change
// still open, which stops its timer, and wipes both kept passwords.
PasswordChange::~PasswordChange()
{
    if (m_open)
        closed();
    WipeText(m_requested);
    WipeText(m_changedTo);
}

void PasswordChange::opened()
{
    m_open = true;
    m_waiting = false;
    m_backend.setDialogOpen(AccountsDialog::Password, true);
}

void PasswordChange::closed()
{
    // Closing gives up the outstanding request. A result that arrives afterwards finds m_open
    // false in onResult() and is ignored.
    if (m_waiting)
        m_backend.scheduleTimeout(RetryKind::RetryPasswordTimeout, kTimeoutMs, false);
    m_waiting = false;
    m_open = false;
    WipeText(m_requested);
    m_backend.setDialogOpen(AccountsDialog::Password, false);
}

PasswordChange::Outcome PasswordChange::apply(std::u16string_view current, std::u16string_view next,
                                              std::u16string_view repeated)
{
    if (!m_open || m_waiting)
        return {};
    const auto oldText = NormalisePassword(current);
    auto newText = NormalisePassword(next);
    if (!oldText || !newText || next != repeated)
        return {true, accounts_text::kBadPassword, false};
    PasswordBytes oldField = PasswordFieldOf(*oldText);
    PasswordBytes newField = PasswordFieldOf(*newText);
    m_backend.sendChangePassword(oldField, newField);
    // The byte fields are needed only for the send, so they are cleared before anything else
    // happens.
    SecureZero(oldField);
    SecureZero(newField);
    m_backend.scheduleTimeout(RetryKind::RetryPasswordTimeout, kTimeoutMs, true);
    m_waiting = true;
    WipeText(m_requested);
    m_requested = std::move(*newText);
    return {true, 0, false};
}

PasswordChange::Outcome PasswordChange::onResult(int result)
{
    if (!m_open || !m_waiting)
        return {};
    // Cleared before the result is judged, so a second result for the same request is ignored,
    // whether it is a reply or the time-out.
    m_waiting = false;
    m_backend.scheduleTimeout(RetryKind::RetryPasswordTimeout, kTimeoutMs, false);
    Outcome out{true, 0, false};
    switch (result) {
    case 0:
        out.message = accounts_text::kBadPassword;
        break;
    case 1:
        out.message = accounts_text::kBadCurrentPassword;
        break;
    case 2:
        out.message = accounts_text::kPasswordChanged;
        out.changed = true;
        WipeText(m_changedTo);
        // Copied before m_requested is wiped below; changedPassword() reads this copy, which
        // survives closed().
        m_changedTo = m_requested;
        break;
    default:
        break;
    }
    WipeText(m_requested);
    return out;
}

} // namespace norvelo
