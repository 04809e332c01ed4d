// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "accounts/accounts_backend.h"
#include "accounts/request_sequence.h"

#include <optional>
#include <string>
#include <string_view>

namespace norvelo {

// The id, password and log-in-automatically flag of the current or remembered login.
struct LoginCredentials {
    std::u16string userId;   // at most 15 characters
    std::u16string password; // at most 16 characters
    bool automatic = false;
};

enum class LoginDialogState {
    Ready,   // everything enabled
    Waiting, // a request is out: Login and New account disabled, Cancel enabled
    Refused, // Cancel and New account enabled; Login waits for an edit of the id or password
};

// What the login needs from the windows. Every call returns at once: the dialog is shown
// without a nested event loop, and the user's answer comes back through the controller's
// OnDialog... calls. Interface thread.
class LoginView {
public:
    virtual ~LoginView() = default;
    // Shows the login dialog preset with the id and password; `message` is the text id for
    // its message line, 0 for the welcome text.
    virtual void showLoginDialog(std::u16string_view userId, std::u16string_view password,
                                 int message) = 0;
    virtual void setLoginMessage(int textId) = 0;
    virtual void setLoginDialogState(LoginDialogState state) = 0;
    virtual void closeLoginDialog() = 0;
    // An automatic login went out: the main window's title names the id, and unless already
    // logged in its status bar shows the logging-in text.
    virtual void automaticLoginSent(std::u16string_view userId, bool showLoggingIn) = 0;
    // A login through the dialog succeeded.
    virtual void loggedIn(std::u16string_view userId) = 0;
    // The first login dialog was cancelled before any login reply: end the program without
    // writing the remembered login back.
    virtual void shutDownWithoutSaving() = 0;
};

// Logging in: automatically with the remembered login and for every login after the first in
// a run, or through the login dialog; the replies and time-outs; logging in as another user.
//
// Every login reply is handed to OnLoginResult (the engine is told that the login window is
// always listening), and a reply is taken only by the request it answers: a late reply for a
// request the user has cancelled, or one that nobody asked for, is dropped.
class LoginController {
public:
    static constexpr std::uint32_t kLoginTimeoutMs = 5000;

    LoginController(AccountsBackend& backend, LoginView& view);
    ~LoginController();
    LoginController(const LoginController&) = delete;
    LoginController& operator=(const LoginController&) = delete;

    // ---- Interface thread.
    // The remembered login, once before the main window is shown.
    void SetStoredLogin(std::u16string_view userId, std::u16string_view password, bool automatic);
    // What the remembered login should become at exit.
    LoginCredentials CurrentLogin() const { return m_current; }

    // WM_SERVER_LINK_UP: a new connection; the next PollLogin logs in.
    void OnServerLinkUp();
    // From the polling step: runs the pending login, if any.
    void PollLogin();
    void DoLogin();
    // Menu command 605, "Log in as a New User".
    void ReLoginAsNewUser();

    // WM_LOGIN_RESULT: a reply's result byte, or 4 for the time-out.
    void OnLoginResult(int result);

    // The login dialog's Login button with what the edits and the check box hold.
    void OnDialogLogin(std::u16string_view userId, std::u16string_view password, bool save);
    // The login dialog was closed with Cancel (or by its close button or Esc).
    void OnDialogCancelled();

    // The password was changed: later logins of this run use the new one.
    void OnPasswordChanged(std::u16string_view newPassword);

    bool dialogShown() const { return m_dialogShown; }
    bool loginRun() const { return m_bLoginRun; }
    bool requestOutstanding() const { return m_pending.has_value(); }

private:
    enum class Origin { Automatic, Dialog };
    struct Pending {
        Origin origin = Origin::Automatic;
        std::u16string userId;
        std::u16string password; // normalised
        bool save = false;
        std::uint64_t first = 0; // numbers of the sends on this connection; 0: none yet
        std::uint64_t last = 0;
    };

    void send();
    void abandonPending();
    void takeReply(const Pending& p, int result);
    void copyToCurrent();
    bool canLogInAutomatically() const;

    AccountsBackend& m_backend;
    LoginView& m_view;

    // The main window's login fields.
    std::u16string m_strLoginId;
    std::u16string m_strLoginPassword;
    bool m_bAutoLogin = false;
    bool m_bLoginAsNewUser = false;
    bool m_bLoginRun = false;
    bool m_bSavedAutoLogin = false;
    bool m_bSavedLoginAsNewUser = false;
    bool m_bSavedLoginRun = false;
    bool m_loginPending = false;

    LoginCredentials m_current; // the login globals
    bool m_dialogShown = false;
    bool m_replySeen = false; // any login reply in this run
    std::optional<Pending> m_pending;
    RequestSequence m_sequence;
};

} // namespace norvelo
