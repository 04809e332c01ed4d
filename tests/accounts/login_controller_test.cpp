// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic and dialog logins, time-outs, cancelling, and logging in again after a reconnect.
#include "accounts/accounts_texts.h"
#include "accounts/login_controller.h"

#include <gtest/gtest.h>

#include "fake_accounts_backend.h"
#include "fake_login_view.h"

namespace norvelo::test {
namespace {

namespace t = accounts_text;
using S = ServerLinkState;

// Tests the controller without windows: requests and link state are read from the backend, what
// the user would see from the view. Reply codes used below are 0 for an unknown user, 1 for a
// wrong password, 3 for success and 4 for a time-out.
class LoginControllerTest : public ::testing::Test {
protected:
    // The command link came up and the next poll ran the login.
    void linkUp()
    {
        backend.state = S::ServerUp;
        login.OnServerLinkUp();
        login.PollLogin();
    }
    // The user cancels the dialog, as its Cancel button does.
    void cancel()
    {
        // The real dialog is already closed when the controller hears of the cancellation, so the
        // view is marked closed first.
        view.open = false;
        login.OnDialogCancelled();
    }

    // The controller uses both fakes and calls the backend while it is being constructed, so they
    // must be declared before it.
    FakeAccountsBackend backend;
    FakeLoginView view;
    LoginController login{backend, view};
};

TEST_F(LoginControllerTest, TellsTheEngineItListensForEveryLoginReply)
{
    // Nothing has been called yet, so the flag comes from the constructor. It has to be set again
    // when the link comes up, as the steps below check after clearing it.
    EXPECT_TRUE(backend.isOpen(AccountsDialog::Login));
    backend.dialogOpen[AccountsDialog::Login] = false; // the main window reset the references
    linkUp();
    EXPECT_TRUE(backend.isOpen(AccountsDialog::Login));
}

TEST_F(LoginControllerTest, AutomaticLoginSendsAtOnceAndCompletesOnSuccess)
{
    login.SetStoredLogin(u"alice", u"secret", true);
    linkUp();
    EXPECT_EQ(view.shown, 0);
    ASSERT_EQ(backend.logins.size(), 1u);
    EXPECT_EQ(backend.logins[0].userId, u"alice");
    EXPECT_EQ(backend.logins[0].password, u"secret");
    EXPECT_TRUE(backend.isArmed(RetryKind::RetryLoginTimeout));
    // The time-out is armed together with the request, at 5000 ms.
    EXPECT_EQ(backend.timeouts.back().intervalMs, 5000u);
    EXPECT_EQ(view.title, u"Norvelo - alice");
    EXPECT_TRUE(view.loggingIn);
    EXPECT_EQ(backend.state, S::ServerUp) << "an automatic login leaves the state alone";

    // Success must also disarm the time-out, or the request would be sent again after the login is
    // complete.
    login.OnLoginResult(3);
    ASSERT_EQ(backend.completed.size(), 1u);
    EXPECT_EQ(backend.completed[0], u"alice");
    EXPECT_FALSE(backend.isArmed(RetryKind::RetryLoginTimeout));
}

TEST_F(LoginControllerTest, WithoutAutomaticLoginTheDialogIsPresetAndChecksTheFields)
{
    login.SetStoredLogin(u"alice", u"", false);
    linkUp();
    ASSERT_EQ(view.shown, 1);
    EXPECT_EQ(view.presetId, u"alice");
    // Message 0 means that the dialog opens without giving a reason, as opposed to after a
    // refusal.
    EXPECT_EQ(view.message, 0);
    EXPECT_TRUE(backend.logins.empty());

    struct Case {
        std::u16string_view id, pw;
        int message;
    };
    // In order: a capital letter, an empty id, an id of 16 letters, which is too long, an empty
    // password and a password with a character outside ASCII.
    for (const Case& c :
         {Case{u"Alice", u"pw", t::kBadUserId}, Case{u"", u"pw", t::kBadUserId},
          Case{u"abcdefghijklmnop", u"pw", t::kBadUserId}, Case{u"alice", u"", t::kBadPassword},
          Case{u"alice", u"p\u00e9", t::kBadPassword}}) {
        // Reset for each case, because neighbouring cases expect the same message and an old one
        // would pass for a new one.
        view.message = -1;
        login.OnDialogLogin(c.id, c.pw, false);
        EXPECT_EQ(view.message, c.message);
    }
    EXPECT_TRUE(backend.logins.empty());

    // Capitals are refused in the id but accepted in the password, which is sent in lower case. A
    // dialog login also moves the link state to ServerLoginSent, which an automatic login does
    // not.
    login.OnDialogLogin(u"alice", u"Right", true);
    ASSERT_EQ(backend.logins.size(), 1u);
    EXPECT_EQ(backend.logins[0].password, u"right");
    EXPECT_EQ(backend.state, S::ServerLoginSent);
    EXPECT_EQ(view.state, LoginDialogState::Waiting);
}

TEST_F(LoginControllerTest, ARefusalShowsWhyAndASecondAttemptLogsIn)
{
    linkUp();
    login.OnDialogLogin(u"bob", u"wrong", false);
    // The refusal has to put the link state back to ServerUp. If it stayed at ServerLoginSent, the
    // next OnDialogLogin would be ignored and the user could not try again.
    login.OnLoginResult(1);
    EXPECT_EQ(view.message, t::kWrongPassword);
    EXPECT_EQ(view.state, LoginDialogState::Refused);
    EXPECT_EQ(backend.state, S::ServerUp);
    EXPECT_FALSE(backend.isArmed(RetryKind::RetryLoginTimeout));

    login.OnDialogLogin(u"nobody", u"x", false);
    login.OnLoginResult(0);
    EXPECT_EQ(view.message, t::kNoSuchUser);

    login.OnDialogLogin(u"bob", u"right", true);
    login.OnLoginResult(3);
    EXPECT_FALSE(view.open);
    EXPECT_EQ(view.title, u"Norvelo - bob");
    ASSERT_EQ(backend.completed.size(), 1u);
    EXPECT_EQ(backend.completed[0], u"bob");
    // The last attempt was made with the box ticked, so its id, password and flag replace whatever
    // the controller held before.
    const LoginCredentials now = login.CurrentLogin();
    EXPECT_EQ(now.userId, u"bob");
    EXPECT_EQ(now.password, u"right");
    EXPECT_TRUE(now.automatic);
}

TEST_F(LoginControllerTest, LoginButtonDoesNothingWhileTheLinkIsNotUp)
{
    linkUp();
    // ServerLoginSent is in the list as well, so a second click while a request is in flight sends
    // nothing.
    for (S s : {S::ServerInit, S::ServerConnecting, S::ServerLost, S::ServerLoginSent}) {
        backend.state = s;
        login.OnDialogLogin(u"bob", u"pw", false);
    }
    backend.state = S::ServerUp;
    // The state alone is not enough: with ServerUp but a link that is not ready, the button does
    // nothing either.
    backend.ready = false;
    login.OnDialogLogin(u"bob", u"pw", false);
    EXPECT_TRUE(backend.logins.empty());
}

TEST_F(LoginControllerTest, NoAnswerResendsEveryTimeOutAndTheFirstReplyWins)
{
    linkUp();
    login.OnDialogLogin(u"bob", u"pw", false);
    // Each time-out sends the request once more: one original and two repeats make three.
    login.OnLoginResult(4);
    login.OnLoginResult(4);
    ASSERT_EQ(backend.logins.size(), 3u);
    EXPECT_EQ(backend.state, S::ServerLoginSent);
    EXPECT_TRUE(backend.isArmed(RetryKind::RetryLoginTimeout));

    login.OnLoginResult(3); // the first request's reply, late
    login.OnLoginResult(3); // the resends' replies change nothing more
    // A refusal after the success belongs to a repeat of the same request. It must neither show a
    // message nor open the dialog again.
    login.OnLoginResult(1);
    EXPECT_EQ(backend.completed.size(), 1u);
    EXPECT_NE(view.message, t::kWrongPassword);
    EXPECT_FALSE(view.open);
}

TEST_F(LoginControllerTest, ResultTwoIsNoVerdictAndAStrayTimeOutIsIgnored)
{
    linkUp();
    login.OnLoginResult(4); // nothing asked yet
    EXPECT_TRUE(backend.logins.empty());
    login.OnDialogLogin(u"bob", u"pw", false);
    // Result 2 neither accepts nor refuses, so the request stays outstanding and the dialog keeps
    // waiting.
    login.OnLoginResult(2);
    EXPECT_TRUE(login.requestOutstanding());
    EXPECT_EQ(view.state, LoginDialogState::Waiting);
}

TEST_F(LoginControllerTest, CancellingTheFirstDialogBeforeAnyReplyShutsDown)
{
    linkUp();
    login.OnDialogLogin(u"bob", u"pw", false);
    // The request is in flight but unanswered, so this still counts as the first dialog.
    // Cancelling disarms the time-out and takes the state back from ServerLoginSent to ServerUp.
    cancel();
    EXPECT_EQ(view.shutdowns, 1);
    EXPECT_FALSE(backend.isArmed(RetryKind::RetryLoginTimeout));
    EXPECT_EQ(backend.state, S::ServerUp);
}

TEST_F(LoginControllerTest, CancellingAfterAReplyKeepsRunningAndDropsTheLateReply)
{
    linkUp();
    login.OnDialogLogin(u"bob", u"wrong", false);
    // Even a refusal counts as a reply, so from here on cancelling just closes the dialog and the
    // program keeps running.
    login.OnLoginResult(1);
    login.OnDialogLogin(u"bob", u"right", false);
    cancel();
    EXPECT_EQ(view.shutdowns, 0);

    // The reply is a success, but the user has withdrawn the request. Acting on it would log in
    // someone who cancelled.
    login.OnLoginResult(3); // the answer to the cancelled request
    EXPECT_TRUE(backend.completed.empty());
    EXPECT_EQ(backend.state, S::ServerUp);
}

// OnLoginResult gets a bare code without an id, so a reply can be matched to its request just by
// order. After a cancellation the controller still owes one reply to the dropped request: the 3 is
// mallory's and is skipped, the 1 is carol's and is shown.
TEST_F(LoginControllerTest, ALateReplyIsNotTakenByTheNextRequest)
{
    login.SetStoredLogin(u"alice", u"pw", true);
    linkUp();
    login.OnLoginResult(3);
    ASSERT_EQ(backend.completed.size(), 1u);

    // Log in as someone else, think better of it, and try a third id before the server
    // has answered the cancelled one.
    login.ReLoginAsNewUser();
    ASSERT_TRUE(view.open);
    login.OnDialogLogin(u"mallory", u"pw", false);
    cancel();
    login.ReLoginAsNewUser();
    login.OnDialogLogin(u"carol", u"pw", false);
    login.OnLoginResult(3); // mallory's
    EXPECT_EQ(backend.completed.size(), 1u);
    login.OnLoginResult(1); // carol's
    EXPECT_EQ(view.message, t::kWrongPassword);
    EXPECT_EQ(backend.completed.size(), 1u);
}

TEST_F(LoginControllerTest, EveryLoginAfterTheFirstIsAutomaticEvenAfterAReconnect)
{
    linkUp();
    login.OnDialogLogin(u"bob", u"pw", false); // not ticked
    login.OnLoginResult(3);
    // Cleared so that the count below covers just what the reconnect sends.
    backend.logins.clear();

    linkUp();
    // Still one dialog in total: the reconnect used bob's login from memory, although the box was
    // not ticked.
    EXPECT_EQ(view.shown, 1);
    ASSERT_EQ(backend.logins.size(), 1u);
    EXPECT_EQ(backend.logins[0].userId, u"bob");
    EXPECT_FALSE(login.CurrentLogin().automatic) << "the check box alone decides the flag";
}

TEST_F(LoginControllerTest, AReconnectWhileTheDialogWaitsAsksAgainOnTheNewLink)
{
    linkUp();
    login.OnDialogLogin(u"bob", u"pw", false);
    // The first request went out on the old link and will get no answer there, so it is sent
    // again: two logins, one dialog.
    linkUp();
    EXPECT_EQ(view.shown, 1) << "no second dialog";
    ASSERT_EQ(backend.logins.size(), 2u);
    // This one reply must complete the login. If the request on the old link still counted as
    // awaiting an answer, the reply would be skipped.
    login.OnLoginResult(3);
    EXPECT_EQ(backend.completed.size(), 1u);
}

TEST_F(LoginControllerTest, ARefusedAutomaticLoginOpensTheDialogWithTheReason)
{
    login.SetStoredLogin(u"alice", u"old", true);
    linkUp();
    // The stored password is out of date. The dialog now opens for the first time, with the id
    // filled in and the reason shown.
    login.OnLoginResult(1);
    EXPECT_EQ(view.shown, 1);
    EXPECT_EQ(view.message, t::kWrongPassword);
    EXPECT_EQ(view.presetId, u"alice");
    EXPECT_TRUE(backend.completed.empty());
}

TEST_F(LoginControllerTest, AnUnansweredAutomaticLoginIsSentAgain)
{
    login.SetStoredLogin(u"alice", u"pw", true);
    linkUp();
    // An automatic login repeats after a time-out like one from the dialog, but the state stays at
    // ServerUp throughout.
    login.OnLoginResult(4);
    EXPECT_EQ(backend.logins.size(), 2u);
    EXPECT_EQ(backend.state, S::ServerUp);
}

TEST_F(LoginControllerTest, AutomaticLoginNeedsAUsableIdAndPassword)
{
    // The flag is set but the password is empty, so there is nothing to send and the dialog opens
    // instead.
    login.SetStoredLogin(u"alice", u"", true);
    linkUp();
    EXPECT_TRUE(backend.logins.empty());
    EXPECT_EQ(view.shown, 1);
}

TEST_F(LoginControllerTest, CancelledReLoginPutsTheFlagsBack)
{
    login.SetStoredLogin(u"alice", u"pw", true);
    linkUp();
    login.OnLoginResult(3);
    login.ReLoginAsNewUser();
    EXPECT_TRUE(view.open);
    // Cancelling a change of user must undo what ReLoginAsNewUser altered: no shutdown, the
    // automatic flag is back, and the next link logs alice in again without a dialog.
    cancel();
    EXPECT_EQ(view.shutdowns, 0);
    EXPECT_TRUE(login.CurrentLogin().automatic);
    backend.logins.clear();
    linkUp();
    ASSERT_EQ(backend.logins.size(), 1u);
    EXPECT_EQ(backend.logins[0].userId, u"alice");
}

TEST_F(LoginControllerTest, AfterAPasswordChangeTheNextLoginUsesTheNewPassword)
{
    login.SetStoredLogin(u"alice", u"old", true);
    linkUp();
    login.OnLoginResult(3);
    // Updates the password in memory while logged in. Without it, the reconnect below would send
    // "old" and be refused.
    login.OnPasswordChanged(u"new");
    EXPECT_EQ(login.CurrentLogin().password, u"new");
    backend.logins.clear();
    linkUp();
    ASSERT_EQ(backend.logins.size(), 1u);
    EXPECT_EQ(backend.logins[0].password, u"new");
}

} // namespace
} // namespace norvelo::test
