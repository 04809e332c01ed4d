// SPDX-License-Identifier: GPL-3.0-or-later
// The account and password windows' requests, replies and time-outs.
#include "accounts/account_creation.h"
#include "accounts/accounts_texts.h"
#include "accounts/password_change.h"

#include <gtest/gtest.h>

#include "fake_accounts_backend.h"

namespace norvelo::test {
namespace {

namespace t = accounts_text;
using V = AccountCreation::Verdict;

// Drives the account and password requests against a fake back end that records what was sent,
// which time-outs are armed and which dialogs are open. The fixtures open the dialog first; a test
// then submits or applies fields and hands in a result number as the reply. Time-outs take the
// same way in, as a result number, so no clock is needed. The form built here passes every check,
// and tests spoil one field of a copy to get a refusal.
AccountForm validForm()
{
    AccountForm f;
    f.userId = u"newbie";
    f.password = f.repeatedPassword = u"Secret";
    return f;
}

class AccountCreationTest : public ::testing::Test {
protected:
    void SetUp() override { creation.opened(); }
    // Declared before the object under test, which is constructed from it; members are built in
    // this order.
    FakeAccountsBackend backend;
    AccountCreation creation{backend};
};

TEST_F(AccountCreationTest, RefusedFormsSendNothing)
{
    AccountForm upper = validForm();
    upper.userId = u"Newbie";
    AccountForm differ = validForm();
    differ.repeatedPassword = u"other";
    EXPECT_EQ(creation.submit(upper).message, t::kBadUserId);
    EXPECT_EQ(creation.submit(differ).message, t::kBadPassword);
    // The refusal must come before the back end is touched and must leave nothing outstanding, so
    // that a corrected form can be submitted.
    EXPECT_TRUE(backend.accounts.empty());
    EXPECT_FALSE(creation.waiting());
}

TEST_F(AccountCreationTest, SendsTheRequestWithItsTimeOutAndShowsConnecting)
{
    const auto out = creation.submit(validForm());
    EXPECT_EQ(out.message, t::kConnecting);
    ASSERT_EQ(backend.accounts.size(), 1u);
    // The form holds "Secret"; the request carries it in lower case.
    EXPECT_EQ(PasswordText(backend.accounts[0].password), "secret");
    EXPECT_TRUE(backend.isArmed(RetryKind::RetryAccountTimeout));
    EXPECT_EQ(backend.timeouts.back().intervalMs, 80000u);
    EXPECT_EQ(creation.submit(validForm()).verdict, V::Ignored) << "one request at a time";
}

TEST_F(AccountCreationTest, RepliesAndTheTimeOut)
{
    struct Case {
        int result;
        V verdict;
        int message;
    };
    // Results 1 and 3 share one message. Result 4 is the number the account time-out posts.
    for (const Case& c : {Case{0, V::Created, 0}, Case{1, V::Message, t::kIdExists},
                          Case{3, V::Message, t::kIdExists}, Case{4, V::Message, t::kNoResponse}}) {
        // Submitting again in each turn works only because the result before it ended the wait;
        // otherwise this call would be ignored.
        creation.submit(validForm());
        const auto out = creation.onResult(c.result);
        EXPECT_EQ(out.verdict, c.verdict) << c.result;
        EXPECT_EQ(out.message, c.message) << c.result;
        EXPECT_FALSE(creation.waiting());
        EXPECT_FALSE(backend.isArmed(RetryKind::RetryAccountTimeout));
    }
}

TEST_F(AccountCreationTest, AReplyWithNothingOutstandingOrWithoutVerdictChangesNothing)
{
    // Even the success number 0 counts for nothing without a request.
    EXPECT_EQ(creation.onResult(0).verdict, V::Ignored);
    creation.submit(validForm());
    // Numbers without a verdict leave the request outstanding, so the real reply or the time-out
    // can still end it.
    EXPECT_EQ(creation.onResult(2).verdict, V::Ignored);
    EXPECT_EQ(creation.onResult(9).verdict, V::Ignored);
    EXPECT_TRUE(creation.waiting());
    // Closing takes back the time-out and the open mark, and a late success is then ignored.
    creation.closed();
    EXPECT_FALSE(backend.isArmed(RetryKind::RetryAccountTimeout));
    EXPECT_FALSE(backend.isOpen(AccountsDialog::Account));
    EXPECT_EQ(creation.onResult(0).verdict, V::Ignored) << "a reply after Cancel";
}

class PasswordChangeTest : public ::testing::Test {
protected:
    void SetUp() override { change.opened(); }
    FakeAccountsBackend backend;
    PasswordChange change{backend};
};

TEST_F(PasswordChangeTest, RefusesEmptyMismatchedOrUnacceptableFields)
{
    struct Case {
        std::u16string_view current, next, repeated;
    };
    // One message covers all five: everything empty, a repeat that differs, no new password, no
    // current password, and a letter outside ASCII.
    for (const Case& c : {Case{u"", u"", u""}, Case{u"old", u"new", u"neu"}, Case{u"old", u"", u""},
                          Case{u"", u"new", u"new"}, Case{u"old", u"n\u00e9w", u"n\u00e9w"}}) {
        const auto out = change.apply(c.current, c.next, c.repeated);
        EXPECT_TRUE(out.handled);
        EXPECT_EQ(out.message, t::kBadPassword);
    }
    EXPECT_TRUE(backend.passwordChanges.empty());
}

TEST_F(PasswordChangeTest, SendsWhatTheLoginWouldSend)
{
    // Typed in capitals here, the password must still be the one the login dialog sends.
    const auto out = change.apply(u"Old", u"NewOne", u"NewOne");
    EXPECT_EQ(out.message, 0);
    ASSERT_EQ(backend.passwordChanges.size(), 1u);
    // The pair holds the current password first and the new one second, both in lower case.
    EXPECT_EQ(PasswordText(backend.passwordChanges[0].first), "old");
    EXPECT_EQ(PasswordText(backend.passwordChanges[0].second), "newone");
    EXPECT_TRUE(backend.isArmed(RetryKind::RetryPasswordTimeout));
    EXPECT_EQ(backend.timeouts.back().intervalMs, 8000u);
    EXPECT_TRUE(change.waiting());
}

TEST_F(PasswordChangeTest, RepliesAndTheTimeOut)
{
    struct Case {
        int result;
        int message;
        bool changed;
    };
    // Result 9 has no text but still ends the wait, whereas account creation ignores such a number
    // and goes on waiting.
    for (const Case& c : {Case{0, t::kBadPassword, false}, Case{1, t::kBadCurrentPassword, false},
                          Case{2, t::kPasswordChanged, true}, Case{9, 0, false}}) {
        change.apply(u"old", u"new", u"new");
        const auto out = change.onResult(c.result);
        EXPECT_TRUE(out.handled);
        EXPECT_EQ(out.message, c.message) << c.result;
        EXPECT_EQ(out.changed, c.changed) << c.result;
        EXPECT_FALSE(change.waiting());
        EXPECT_FALSE(backend.isArmed(RetryKind::RetryPasswordTimeout));
    }
    // The last reply reported no change, yet the new password can still be read.
    EXPECT_EQ(change.changedPassword(), u"new");
}

TEST_F(PasswordChangeTest, AnUnaskedReplyShowsNothing)
{
    // Result 2 means success after a request; unasked, it must not be reported.
    EXPECT_FALSE(change.onResult(2).handled);
}

} // namespace
} // namespace norvelo::test
