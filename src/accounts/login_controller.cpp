// SPDX-License-Identifier: GPL-3.0-or-later
#include "accounts/login_controller.h"

#include "accounts/accounts_texts.h"
#include "accounts/credential_rules.h"
#include "engine/user_id.h"

namespace norvelo {

namespace {

// Logs in with the stored login or with what the user types, and matches replies to the requests
// sent. OnServerLinkUp() only marks a login as due; PollLogin() later starts it through DoLogin().
// Both kinds of login fill m_pending and go through send(), which numbers the request and starts
// the time-out. OnLoginResult() then repeats the request or hands the verdict to takeReply().
constexpr int kNoSuchUser = 0;
constexpr int kBadPassword = 1;
constexpr int kOk = 3;
constexpr int kNoAnswer = 4;

std::u16string cut(std::u16string_view text, std::size_t n)
{
    return std::u16string(text.substr(0, n));
}

} // namespace

LoginController::LoginController(AccountsBackend& backend, LoginView& view)
    : m_backend(backend)
    , m_view(view)
{
    // Login counts as open even while no dialog is shown, because the time-out of an automatic
    // login is also delivered only when it is open.
    m_backend.setDialogOpen(AccountsDialog::Login, true);
}

LoginController::~LoginController()
{
    m_backend.setDialogOpen(AccountsDialog::Login, false);
}

void LoginController::SetStoredLogin(std::u16string_view userId, std::u16string_view password,
                                     bool automatic)
{
    m_strLoginId = cut(userId, kUserIdMaxLength);
    m_strLoginPassword = cut(password, kPasswordMaxLength);
    m_bAutoLogin = automatic;
    copyToCurrent();
}

void LoginController::copyToCurrent()
{
    m_current.userId = m_strLoginId;
    m_current.password = m_strLoginPassword;
    m_current.automatic = m_bAutoLogin;
}

void LoginController::OnServerLinkUp()
{
    // Said again on every connection: the main window clears the engine's window references
    // when it is made.
    m_backend.setDialogOpen(AccountsDialog::Login, true);
    // Request numbers belong to one connection. A pending login keeps its id and password, but its
    // range goes back to 0, which marks it as not yet sent on the new link.
    m_sequence.reset();
    if (m_pending)
        m_pending->first = m_pending->last = 0;
    m_loginPending = true;
}

void LoginController::PollLogin()
{
    if (!m_loginPending)
        return;
    m_loginPending = false;
    DoLogin();
}

bool LoginController::canLogInAutomatically() const
{
    // A stored login must pass the same rules as a typed one; an empty id or password leads to the
    // dialog instead.
    return IsAcceptableUserId(m_strLoginId) && NormalisePassword(m_strLoginPassword).has_value();
}

void LoginController::send()
{
    const std::uint64_t n = m_sequence.onSend();
    // first keeps the number of the first send while last moves on: sends 3, 4 and 5 of one login
    // make 3 to 5 the range of replies it accepts.
    if (m_pending->first == 0)
        m_pending->first = n;
    m_pending->last = n;
    m_backend.setDialogOpen(AccountsDialog::Login, true);
    m_backend.sendLogin(m_pending->userId, m_pending->password);
    m_backend.scheduleTimeout(RetryKind::RetryLoginTimeout, kLoginTimeoutMs, true);
}

void LoginController::abandonPending()
{
    if (!m_pending)
        return;
    // Wiped before reset(), which releases the text as it stands.
    WipeText(m_pending->password);
    m_pending.reset();
    m_backend.scheduleTimeout(RetryKind::RetryLoginTimeout, kLoginTimeoutMs, false);
}

void LoginController::DoLogin()
{
    if (m_dialogShown) {
        // The link came back while the dialog waits for an answer that the old connection
        // took with it: ask again on the new one.
        if (m_pending && m_pending->origin == Origin::Dialog && m_pending->first == 0) {
            m_backend.setLinkState(ServerLinkState::ServerLoginSent);
            send();
        }
        return;
    }
    // m_bLoginRun is enough by itself, so after an earlier login a new connection uses the stored
    // login even with m_bAutoLogin off.
    if ((m_bAutoLogin || m_bLoginRun) && canLogInAutomatically()) {
        copyToCurrent();
        // Wipes the password of an unanswered login before the new one takes its place.
        abandonPending();
        m_pending = Pending{Origin::Automatic, m_strLoginId, *NormalisePassword(m_strLoginPassword),
                            m_bAutoLogin};
        send();
        m_view.automaticLoginSent(m_strLoginId,
                                  m_backend.linkState() != ServerLinkState::ServerLoggedIn);
        m_bLoginRun = true;
        m_bLoginAsNewUser = false;
        return;
    }
    m_dialogShown = true;
    m_view.showLoginDialog(m_strLoginId, m_strLoginPassword, 0);
}

void LoginController::ReLoginAsNewUser()
{
    if (m_dialogShown)
        return;
    // An automatic login still unanswered belongs to the identity the user is leaving.
    abandonPending();
    // The old choice is kept for a cancel. With m_bAutoLogin and m_bLoginRun both false, DoLogin()
    // below passes over the stored login and shows the dialog.
    m_bSavedAutoLogin = m_bAutoLogin;
    m_bSavedLoginAsNewUser = m_bLoginAsNewUser;
    m_bSavedLoginRun = m_bLoginRun;
    m_bAutoLogin = false;
    m_bLoginAsNewUser = true;
    m_bLoginRun = false;
    DoLogin();
}

void LoginController::OnDialogLogin(std::u16string_view userId, std::u16string_view password,
                                    bool save)
{
    if (!m_dialogShown || m_pending || !m_backend.linkReady())
        return;
    const ServerLinkState s = m_backend.linkState();
    if (s != ServerLinkState::ServerUp && s != ServerLinkState::ServerAccountReplied &&
        s != ServerLinkState::ServerLoggedIn)
        return;
    if (!IsAcceptableUserId(userId)) {
        m_view.setLoginMessage(accounts_text::kBadUserId);
        return;
    }
    auto normalised = NormalisePassword(password);
    if (!normalised) {
        m_view.setLoginMessage(accounts_text::kBadPassword);
        return;
    }
    // The stored login stays untouched until takeReply() sees success, so a refused attempt
    // doesn't replace it.
    m_pending = Pending{Origin::Dialog, std::u16string(userId), std::move(*normalised), save};
    m_backend.setLinkState(ServerLinkState::ServerLoginSent);
    send();
    m_view.setLoginDialogState(LoginDialogState::Waiting);
}

void LoginController::OnDialogCancelled()
{
    if (!m_dialogShown)
        return;
    m_dialogShown = false;
    if (m_pending && m_pending->origin == Origin::Dialog) {
        abandonPending();
        // Only the state set for this login is taken back; any other state stays.
        if (m_backend.linkState() == ServerLinkState::ServerLoginSent)
            m_backend.setLinkState(ServerLinkState::ServerUp);
    }
    if (m_bLoginAsNewUser) {
        m_bAutoLogin = m_bSavedAutoLogin;
        m_bLoginAsNewUser = m_bSavedLoginAsNewUser;
        m_bLoginRun = m_bSavedLoginRun;
    }
    // Even a refusal counts as a reply, so only a cancel before the server has answered at all
    // leads to the shutdown below.
    const bool first = !m_replySeen;
    m_bLoginRun = true;
    m_bLoginAsNewUser = false;
    if (first)
        m_view.shutDownWithoutSaving();
}

void LoginController::OnLoginResult(int result)
{
    // This result comes from the time-out, not from the server, so it must not reach onReply().
    // The same login goes out again under a new number, with a new one-shot time-out.
    if (result == kNoAnswer) {
        if (!m_pending || m_pending->first == 0)
            return;
        if (m_pending->origin == Origin::Dialog) {
            if (!m_dialogShown)
                return;
            m_backend.setLinkState(ServerLinkState::ServerLoginSent);
        }
        send();
        return;
    }
    // Counted before the result is judged: onReply() gets no number from the caller, so a reply
    // passed over here would upset the matching of later ones.
    const std::uint64_t answers = m_sequence.onReply();
    m_replySeen = true;
    if (result != kNoSuchUser && result != kBadPassword && result != kOk)
        return; // no verdict; the time-out asks again
    if (!m_pending || answers == 0 || answers < m_pending->first || answers > m_pending->last)
        return; // late, or never asked for
    // m_pending is emptied before takeReply() calls the view, so a login started from there isn't
    // turned away as a second request.
    Pending p = std::move(*m_pending);
    m_pending.reset();
    m_backend.scheduleTimeout(RetryKind::RetryLoginTimeout, kLoginTimeoutMs, false);
    takeReply(p, result);
    WipeText(p.password);
}

void LoginController::takeReply(const Pending& p, int result)
{
    if (result == kOk) {
        m_sequence.settle();
        m_backend.completeLogin(p.userId);
        // An automatic login was sent from the stored fields, so only a dialog login has something
        // new to store.
        if (p.origin == Origin::Dialog) {
            m_strLoginId = p.userId;
            m_strLoginPassword = p.password;
            m_bAutoLogin = p.save;
            copyToCurrent();
            m_dialogShown = false;
            m_view.closeLoginDialog();
            m_view.loggedIn(p.userId);
            m_bLoginRun = true;
            m_bLoginAsNewUser = false;
        }
        return;
    }
    const int text =
        result == kNoSuchUser ? accounts_text::kNoSuchUser : accounts_text::kWrongPassword;
    if (p.origin == Origin::Dialog) {
        // ServerUp is a state OnDialogLogin() accepts, so the user can correct the input and try
        // again.
        m_backend.setLinkState(ServerLinkState::ServerUp);
        m_view.setLoginDialogState(LoginDialogState::Refused);
        m_view.setLoginMessage(text);
        return;
    }
    // The remembered login no longer works: let the user see why and correct it.
    m_dialogShown = true;
    m_view.showLoginDialog(m_strLoginId, m_strLoginPassword, text);
}

void LoginController::OnPasswordChanged(std::u16string_view newPassword)
{
    // Without this, the next automatic login would send the old password.
    m_strLoginPassword = cut(newPassword, kPasswordMaxLength);
    m_current.password = m_strLoginPassword;
}

} // namespace norvelo
