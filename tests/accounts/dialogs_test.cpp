// SPDX-License-Identifier: GPL-3.0-or-later
// The login, account and password dialogs offscreen: their texts in the three languages, which
// buttons are enabled when, and the flow through the windows the main window drives.
#include "accounts/accounts_texts.h"
#include "accounts/ui/account_dlg.h"
#include "accounts/ui/accounts_control_ids.h"
#include "accounts/ui/accounts_windows.h"
#include "accounts/ui/login_dlg.h"
#include "accounts/ui/password_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "fake_accounts_backend.h"

namespace norvelo::test {
namespace {

namespace c = accounts_ctl;
namespace t = accounts_text;

// The control of that number in this window; the login dialog's embedded account dialog
// reuses some numbers, but it is a window of its own.
template <typename W> W* child(QWidget* dlg, int id)
{
    // Controls are found by object name, so id 5 means "ctl_5", and W must fit the control's
    // class: asking for a QLabel under a button's number finds nothing. findChildren goes down
    // through the whole tree, hence the window() test.
    for (W* w : dlg->findChildren<W*>(QStringLiteral("ctl_%1").arg(id)))
        if (w->window() == dlg)
            return w;
    // ADD_FAILURE records a failure without returning, so it can be used in a function with a
    // return value, where the ASSERT_ macros do not compile. The message names the missing number
    // before the caller gets the null pointer.
    ADD_FAILURE() << "no control " << id;
    return nullptr;
}

QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The order must match the rows of the expect tables below: the index i picks both the language
// set on the dialog and the row it is compared with.
constexpr UiLanguage kLanguages[] = {UiLanguage::Chinese, UiLanguage::English,
                                     UiLanguage::Japanese};

// One dialog object is taken through the three languages, so this also covers relabelling a window
// that is already built. A text that SetLanguage left out would still show the previous row's
// language.
TEST(LoginDialog, TextsInEachLanguage)
{
    struct Expect {
        const char* caption;
        const char* message;
        const char* idLabel;
        const char* save;
        const char* newAccount;
        const char* cancel;
    };
    const Expect expect[] = {
        {"登录", "登录Norvelo", "用户名", "记住用户名和密码", "新用户登录", "取消"},
        {"Login", "Use Norvelo", "UserID", "Save UserID,Password", "New User", "Cancel"},
        {"ログイン", "Norveloを使用する。", "ユーザーID", "  　　IDとパスワードを保存する",
         "新規アカウント", "キャンセル"},
    };
    FakeAccountsBackend backend;
    CLoginDlg dlg(backend);
    for (int i = 0; i < 3; ++i) {
        dlg.SetLanguage(kLanguages[i]);
        EXPECT_EQ(dlg.windowTitle(), s(expect[i].caption));
        EXPECT_EQ(dlg.messageText(), s(expect[i].message));
        EXPECT_EQ(child<QLabel>(&dlg, c::kLoginUserIdLabel)->text(), s(expect[i].idLabel));
        // The blanks at the start of the Japanese text are part of it and are compared exactly.
        EXPECT_EQ(child<QCheckBox>(&dlg, c::kLoginSave)->text(), s(expect[i].save));
        // The login button shows the same word as the window caption, so the table has no separate
        // column for it.
        EXPECT_EQ(child<QPushButton>(&dlg, c::kOk)->text(), s(expect[i].caption));
        EXPECT_EQ(child<QPushButton>(&dlg, c::kLoginNewAccount)->text(), s(expect[i].newAccount));
        EXPECT_EQ(child<QPushButton>(&dlg, c::kCancel)->text(), s(expect[i].cancel));
    }
    // setMessage takes a text number, not a string. The loop ended on Japanese, so the number is
    // looked up in that language.
    dlg.setMessage(t::kWrongPassword);
    EXPECT_EQ(dlg.messageText(), s("パスワードが違います。"));
    EXPECT_EQ(child<QLineEdit>(&dlg, c::kLoginPassword)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(&dlg, c::kLoginPassword)->maxLength(), 16);
}

TEST(AccountDialog, TextsInEachLanguage)
{
    struct Expect {
        const char* title;
        const char* female;
        const char* male;
        const char* idLabel;
        const char* ok;
    };
    const Expect expect[] = {
        {"创建一个新Norvello账户", "女", "男", "用户名[英，数]", "确定"},
        {"Create New Account", "Female", "Male", "UserID[En，Num]", "Update"},
        {"ユーザーのアカウントの作成", "女性", "男性", "ユーザーID[半角英数字]", "アップデート"},
    };
    FakeAccountsBackend backend;
    CAccountDlg dlg(backend);
    for (int i = 0; i < 3; ++i) {
        dlg.SetLanguage(kLanguages[i]);
        EXPECT_EQ(dlg.windowTitle(), s(expect[i].title));
        // The heading inside the dialog repeats the window title, so one column serves both
        // checks.
        EXPECT_EQ(dlg.messageText(), s(expect[i].title));
        auto* sex = child<QComboBox>(&dlg, c::kAccountSex);
        // The position counts here, not just the text: female is entry 0 and male entry 1 in each
        // language.
        EXPECT_EQ(sex->itemText(0), s(expect[i].female));
        EXPECT_EQ(sex->itemText(1), s(expect[i].male));
        EXPECT_EQ(child<QLabel>(&dlg, c::kAccountUserIdLabel)->text(), s(expect[i].idLabel));
        EXPECT_EQ(child<QPushButton>(&dlg, c::kOk)->text(), s(expect[i].ok));
        auto* lang = child<QComboBox>(&dlg, c::kAccountLanguage);
        // Fatal on purpose: with fewer entries, itemText(3) below would return an empty string and
        // hide the real cause. The fourth entry reads "Korean" whichever language the dialog is
        // in.
        ASSERT_EQ(lang->count(), 4);
        EXPECT_EQ(lang->itemText(3), QStringLiteral("Korean"));
    }
    EXPECT_EQ(child<QLabel>(&dlg, c::kAccountStarUserId)->text(), QStringLiteral("*"));
}

TEST(PasswordDialog, TextsInEachLanguage)
{
    struct Expect {
        const char* caption;
        const char* heading;
        const char* current;
        const char* apply;
        const char* close;
    };
    const Expect expect[] = {
        {"Norvelo更改密码", "密码更改中", "输入旧密码[英，数]", "应用", "关闭"},
        {"Change Password", "Change Your Password", "Old Password[En,Num]", "Apply", "Close"},
        {"パスワードの変更", "パスワードを変更します。", "現在のパスワード（英数半角）", "適用",
         "閉じる"},
    };
    FakeAccountsBackend backend;
    // The second argument is the callback that receives a changed password. No reply is delivered
    // in this test, so an empty one will do.
    CPasswordDlg dlg(backend, {});
    for (int i = 0; i < 3; ++i) {
        dlg.SetLanguage(kLanguages[i]);
        EXPECT_EQ(dlg.windowTitle(), s(expect[i].caption));
        EXPECT_EQ(dlg.messageText(), s(expect[i].heading));
        EXPECT_EQ(child<QLabel>(&dlg, c::kPasswordCurrentLabel)->text(), s(expect[i].current));
        EXPECT_EQ(child<QPushButton>(&dlg, c::kOk)->text(), s(expect[i].apply));
        EXPECT_EQ(child<QPushButton>(&dlg, c::kCancel)->text(), s(expect[i].close));
    }
}

// Follows one account request from typing to success: field limits first, then a refused id, a
// request in flight, a refusal by the server and a second attempt that is accepted. The steps
// build on each other, since the fields keep their contents between clicks.
TEST(AccountDialog, FiltersTypingAndWaitsWithOkDisabled)
{
    FakeAccountsBackend backend;
    CAccountDlg dlg(backend);
    dlg.SetLanguage(UiLanguage::English);
    dlg.open();
    auto* phone = child<QLineEdit>(&dlg, c::kAccountPhone);
    // Letters are dropped key by key, so the digits around the "a" survive and "12a3" becomes
    // "123".
    QTest::keyClicks(phone, QStringLiteral("12a3"));
    EXPECT_EQ(phone->text(), QStringLiteral("123"));
    // Text over the limit empties the field instead of being cut to fit. Seventeen digits are too
    // many for the phone number, and sixteen characters are already too many for the mail address
    // below.
    phone->setText(QString(17, QLatin1Char('1')));
    EXPECT_TRUE(phone->text().isEmpty());
    auto* mail = child<QLineEdit>(&dlg, c::kAccountMail);
    mail->setText(QString(16, QLatin1Char('m')));
    EXPECT_TRUE(mail->text().isEmpty());

    auto* ok = child<QPushButton>(&dlg, c::kOk);
    // The password fields are still empty at this point, yet the message is about the user ID, so
    // the id is checked before the passwords. The capital letter is what makes "Upper" unusable.
    child<QLineEdit>(&dlg, c::kAccountUserId)->setText(QStringLiteral("Upper"));
    ok->click();
    EXPECT_EQ(dlg.messageText(), QStringLiteral("Please input UserID correctly."));
    EXPECT_TRUE(backend.accounts.empty());

    child<QLineEdit>(&dlg, c::kAccountUserId)->setText(QStringLiteral("newbie"));
    child<QLineEdit>(&dlg, c::kAccountPassword)->setText(QStringLiteral("pw"));
    child<QLineEdit>(&dlg, c::kAccountRepeat)->setText(QStringLiteral("pw"));
    // Phone and mail were emptied above and are still blank, so this also shows that a request
    // goes out without them.
    ok->click();
    EXPECT_EQ(backend.accounts.size(), 1u);
    EXPECT_EQ(dlg.messageText(), QStringLiteral("Connecting..."));
    EXPECT_FALSE(ok->isEnabled());
    // Cancel stays available while the request is in flight, unlike in the password dialog, where
    // both buttons are disabled until the answer.
    EXPECT_TRUE(child<QPushButton>(&dlg, c::kCancel)->isEnabled());

    // Reply 1 means the id is taken. The dialog stays open with its fields intact and OK enabled,
    // so the next click can send the request again.
    dlg.OnAccountReply(1);
    EXPECT_EQ(dlg.messageText(), QStringLiteral("The same user ID has already existed."));
    EXPECT_TRUE(ok->isEnabled());

    ok->click();
    // Reply 0 is success for an account request. It closes the dialog as accepted, and the backend
    // must be told that the dialog is no longer open.
    dlg.OnAccountReply(0);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(backend.isOpen(AccountsDialog::Account));
}

TEST(PasswordDialog, ButtonsWaitForTheAnswerAndTheDialogStaysOpen)
{
    FakeAccountsBackend backend;
    std::u16string changedTo;
    // The callback writes to a local by reference. changedTo is declared before the dialog and
    // therefore outlives it.
    CPasswordDlg dlg(backend, [&](std::u16string_view pw) { changedTo = pw; });
    dlg.SetLanguage(UiLanguage::English);
    dlg.open();
    auto* apply = child<QPushButton>(&dlg, c::kOk);
    auto* close = child<QPushButton>(&dlg, c::kCancel);
    // With the three fields empty, Apply reports the problem itself and stays usable for the next
    // click.
    apply->click();
    EXPECT_EQ(dlg.messageText(), QStringLiteral("Please input a Password correctly."));

    child<QLineEdit>(&dlg, c::kPasswordCurrent)->setText(QStringLiteral("old"));
    child<QLineEdit>(&dlg, c::kPasswordNew)->setText(QStringLiteral("New"));
    child<QLineEdit>(&dlg, c::kPasswordRepeat)->setText(QStringLiteral("New"));
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(close->isEnabled());
    // QDialog turns Esc into reject(), which would hide the window even though Close is disabled.
    // The dialog has to ignore it while an answer is due.
    dlg.reject(); // Esc while waiting
    EXPECT_TRUE(dlg.isVisible());

    // Success is 2 for a password change, whereas an account request uses 0 and a login 3. Success
    // does not close this dialog; the user does that with Close.
    dlg.OnPasswordReply(2);
    EXPECT_EQ(dlg.messageText(), QStringLiteral("Change of Password is Success"));
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(dlg.isVisible());
    // The field held "New", but the callback gets the lower-case form, the same folding the login
    // applies to passwords.
    EXPECT_EQ(changedTo, u"new");
    // No request is outstanding any more, so a repeated reply must leave the displayed result as
    // it is.
    dlg.OnPasswordReply(2);
    EXPECT_EQ(dlg.messageText(), QStringLiteral("Change of Password is Success"));
}

// Runs the real windows and their controller against the recording backend. Server replies are
// delivered by calling the on...Result methods by hand, so a test decides when and in which order
// they arrive.
class WindowsFlowTest : public ::testing::Test {
protected:
    // The state has to be up before the windows hear of it, and the login itself starts in
    // pollLogin, not in onServerLinkUp. Without a stored login this opens the login dialog.
    void linkUp()
    {
        backend.state = ServerLinkState::ServerUp;
        windows.onServerLinkUp();
        windows.pollLogin();
    }
    void TearDown() override
    {
        // No event loop runs in these tests, so objects released with deleteLater would linger.
        // TearDown runs before the fixture's members are destroyed, so such objects go while
        // windows and backend still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Declared before windows, which keeps using it: members are destroyed in reverse order, so
    // the backend goes last.
    FakeAccountsBackend backend;
    AccountsWindows windows{backend};
};

TEST_F(WindowsFlowTest, LoginDialogSendsRefusesAndClosesOnSuccess)
{
    windows.setLanguage(UiLanguage::English);
    // The spies are connected before the link comes up, so signals sent while the dialog opens are
    // recorded too.
    QSignalSpy loggedIn(&windows, &AccountsWindows::loginSucceeded);
    QSignalSpy title(&windows, &AccountsWindows::titleRequested);
    linkUp();
    CLoginDlg* dlg = windows.loginDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    auto* login = child<QPushButton>(dlg, c::kOk);
    auto* newAccount = child<QPushButton>(dlg, c::kLoginNewAccount);
    auto* password = child<QLineEdit>(dlg, c::kLoginPassword);
    child<QLineEdit>(dlg, c::kLoginUserId)->setText(QStringLiteral("bob"));
    password->setText(QStringLiteral("wrong"));
    login->click();
    ASSERT_EQ(backend.logins.size(), 1u);
    EXPECT_FALSE(login->isEnabled());
    EXPECT_FALSE(newAccount->isEnabled());

    // Result 1 is a wrong password. Login stays disabled because the same input would be refused
    // again, while New User becomes available at once.
    windows.onLoginResult(1);
    EXPECT_EQ(dlg->messageText(), QStringLiteral("Invalid Password. "));
    EXPECT_FALSE(login->isEnabled());
    EXPECT_TRUE(newAccount->isEnabled());
    // Selecting first makes the keys replace the old text; otherwise the field would end up as
    // "wrongright".
    password->selectAll();
    QTest::keyClicks(password, QStringLiteral("right"));
    EXPECT_TRUE(login->isEnabled()) << "an edit makes Login available again";

    login->click();
    // Result 3 is success. The dialog is still read on the next line, so it must be hidden here
    // and not destroyed inside onLoginResult.
    windows.onLoginResult(3);
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_EQ(loggedIn.count(), 1);
    EXPECT_EQ(loggedIn.at(0).at(0).toString(), QStringLiteral("bob"));
    // Only the latest title matters, hence last(); the test does not fix how many titles were
    // requested before it.
    EXPECT_EQ(title.last().at(0).toString(), QStringLiteral("Norvelo - bob"));
}

// No login has succeeded or been answered yet, so there is nothing to go back to and Cancel turns
// into a request to shut down.
TEST_F(WindowsFlowTest, CancellingTheFirstDialogAsksForShutDown)
{
    QSignalSpy shutdown(&windows, &AccountsWindows::shutdownRequested);
    linkUp();
    ASSERT_NE(windows.loginDialog(), nullptr);
    child<QPushButton>(windows.loginDialog(), c::kCancel)->click();
    EXPECT_EQ(shutdown.count(), 1);
}

TEST_F(WindowsFlowTest, ANewAccountIsHandedToTheLoginDialog)
{
    linkUp();
    CLoginDlg* dlg = windows.loginDialog();
    // The account dialog belongs to the login dialog and opens from its New User button. It is
    // reached through accountDialog(), because child() skips controls of other windows.
    child<QPushButton>(dlg, c::kLoginNewAccount)->click();
    CAccountDlg* account = dlg->accountDialog();
    ASSERT_TRUE(account->isVisible());
    child<QLineEdit>(account, c::kAccountUserId)->setText(QStringLiteral("fresh"));
    child<QLineEdit>(account, c::kAccountPassword)->setText(QStringLiteral("Pass"));
    child<QLineEdit>(account, c::kAccountRepeat)->setText(QStringLiteral("Pass"));
    child<QPushButton>(account, c::kOk)->click();
    // The reply goes in through the windows object rather than straight to the dialog, so its way
    // to the account dialog is tested as well.
    windows.onAccountResult(0);
    EXPECT_FALSE(account->isVisible());
    EXPECT_EQ(dlg->GetUserId(), QStringLiteral("fresh"));
    // The password arrives folded to lower case: "Pass" was typed, "pass" is handed over. Login is
    // enabled, ready to use the new account.
    EXPECT_EQ(dlg->GetPassword(), QStringLiteral("pass"));
    EXPECT_TRUE(child<QPushButton>(dlg, c::kOk)->isEnabled());
}

TEST_F(WindowsFlowTest, ThePasswordDialogUpdatesTheLoginInMemory)
{
    // With a usable id, a password and the automatic flag stored, linkUp sends the login without a
    // dialog, and result 3 completes it.
    windows.controller().SetStoredLogin(u"alice", u"old", true);
    linkUp();
    windows.onLoginResult(3);
    windows.changePassword();
    CPasswordDlg* dlg = windows.passwordDialog();
    ASSERT_NE(dlg, nullptr);
    child<QLineEdit>(dlg, c::kPasswordCurrent)->setText(QStringLiteral("old"));
    child<QLineEdit>(dlg, c::kPasswordNew)->setText(QStringLiteral("fresh"));
    child<QLineEdit>(dlg, c::kPasswordRepeat)->setText(QStringLiteral("fresh"));
    child<QPushButton>(dlg, c::kOk)->click();
    windows.onPasswordResult(2);
    // The controller's copy must follow the change, since later automatic logins are sent from it.
    EXPECT_EQ(windows.controller().CurrentLogin().password, u"fresh");
}

} // namespace
} // namespace norvelo::test
