// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/client.h"
#include "controls/command_action.h"
#include "controls/hint_combo_box.h"
#include "controls/hover_buttons.h"
#include "controls/photo_static.h"
#include "engine/server_addresses.h"
#include "engine/user_id.h"
#include "platform/qt/qt_reactor.h"
#include "shell/call_controls.h"
#include "shell/call_log_feature.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "support/main_window_setup.h"
#include "support/wait.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

using namespace std::chrono_literals;
using Kind = CallAction::Kind;

// The decision is tested on plain values, without a window or an engine: CallState, two flags and
// three strings go in, and a CallAction comes out. An expected value of {} is a default
// CallAction, meaning that the press neither dials nor answers.
TEST(CallPress, DecidesByStateAndInput)
{
    struct Case {
        CallState state;
        bool inProgress, enabled;
        std::u16string row, box;
        CallAction expected;
    };
    // Typing the own id must not dial, so it is passed in with each case and one case types
    // exactly this text.
    const std::u16string own = u"me";
    // The idle cases change one condition at a time. The two answering cases show that an incoming
    // call takes precedence: CallIncoming answers although Call is disabled, and CallRingIn
    // answers although a call is in progress. Both carry an empty name, even where a row or the
    // box holds one.
    const Case cases[] = {
        {CallState::CallIdle, false, true, u"", u"bob", {Kind::Dial, u"bob"}},
        {CallState::CallIdle, false, true, u"carol", u"bob", {Kind::Dial, u"carol"}}, // row wins
        {CallState::CallIdle, false, true, u"", u"", {}},                             // empty box
        {CallState::CallIdle, false, true, u"", u"Type Norvelo Name", {}},            // the hint
        {CallState::CallIdle, false, true, u"", u"abcdefghijklmnop", {}},             // 16: not cut
        {CallState::CallIdle, false, true, u"", u"Bob", {}}, // not the id rule
        {CallState::CallIdle, false, true, u"", u"b\u00e9b", {}},
        {CallState::CallIdle, false, true, u"", u"me", {}},   // the own id
        {CallState::CallIdle, true, true, u"", u"bob", {}},   // a call runs
        {CallState::CallIdle, false, false, u"", u"bob", {}}, // Call disabled
        {CallState::CallIncoming, false, false, u"", u"bob", {Kind::Answer, u""}},
        {CallState::CallRingIn, true, true, u"carol", u"", {Kind::Answer, u""}},
        {CallState::CallDial, false, true, u"", u"bob", {}},
        {CallState::CallTalking, true, true, u"", u"bob", {}},
        {CallState::CallReset, false, true, u"", u"bob", {}},
    };
    for (const Case& c : cases) {
        const CallAction got =
            DecideCallPress({c.state, c.inProgress, c.enabled, c.row, c.box, own});
        // The state and the box text are printed with a failure because the loop gives no index by
        // which to find the case.
        EXPECT_EQ(got, c.expected) << "state " << static_cast<int>(c.state) << " box "
                                   << QString::fromStdU16String(c.box).toStdString();
    }
}

// The main window with the call controls and the call log over a real engine whose server is a
// closed loopback port.
struct CallWindow : ::testing::Test {
    // Members are destroyed in reverse order, so the folder, reactor, bus and clock declared here
    // outlive the client and the window built on them.
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<CallControls> calls;
    std::unique_ptr<CallLogFeature> log;

    // Construction runs from the bottom up, as each object is handed the ones made before it. A
    // failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ClientOptions options = test::ClosedServerClientOptions(data.path().toStdString());
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        calls = std::make_unique<CallControls>(*dlg, *client);
        log = std::make_unique<CallLogFeature>(*dlg, *client, *calls);
        ASSERT_TRUE(dlg->registerFeature(*calls));
        ASSERT_TRUE(dlg->registerFeature(*log));
        ASSERT_TRUE(test::OpenMainWindow(*dlg));
    }
    // The window is closed while the features still exist, then objects go in the reverse order of
    // their construction, so none outlives something it was given. A test may already have reset
    // log, since resetting an empty pointer does nothing.
    void TearDown() override
    {
        test::CloseMainWindow(*dlg);
        log.reset();
        calls.reset();
        dlg.reset();
        client.reset();
    }
    PhonePage& phone() { return *dlg->phonePage(); }
    // The focus event goes first, as it would when a user enters the field, and sendEvent delivers
    // it before returning. setText then emits textChanged but not textEdited, so whatever reacts
    // to this helper must do so without real key presses.
    void typeIntoCallBox(const QString& text)
    {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(phone().callBox, &in);
        phone().callBox->lineEdit()->setText(text);
    }
    // The dialled id is engine state, so it is read under the engine lock. The guard lives until
    // the converted copy has been made, and callers can compare that copy without holding the
    // lock.
    std::u16string dialled()
    {
        EngineLockGuard guard(client->engine().lock());
        return UserIdToWide(client->engine().g_DialledUserId);
    }
    // Builds the message that adds a call to the log. The kind is 0 for outgoing, 1 for answered
    // and 2 for missed, and the other user's id travels as bytes in the payload.
    UiMessage logCall(std::uintptr_t kind, const char* id)
    {
        UiMessage m{UiMsg::WM_LOG_CALL, kind, 0, {}};
        const UserIdBytes bytes = MakeUserId(id);
        m.payload.assign(bytes.begin(), bytes.end());
        return m;
    }
};

TEST_F(CallWindow, StatusLinesAndClockFollowTheCall)
{
    {
        // The inner block releases the lock before any status is shown. The id stored here is the
        // name that the second status line is later expected to carry.
        EngineLockGuard guard(client->engine().lock());
        client->engine().g_DialledUserId = MakeUserId("bob");
    }
    // An end, then a new call before the hide timer ran: the new status stays.
    calls->ShowCallStatus(CallStatusKind::Ended);
    EXPECT_TRUE(dlg->timerRunning(IDT_CALL_STATUS_HIDE));
    calls->ShowCallStatus(CallStatusKind::Dialling);
    EXPECT_FALSE(dlg->timerRunning(IDT_CALL_STATUS_HIDE));
    // The language has not been switched yet, so the text is in Japanese, the one the window
    // starts with.
    EXPECT_EQ(phone().statusLine1->text(), QStringLiteral("呼び出し中"));
    EXPECT_EQ(phone().statusLine2->text(), QStringLiteral("bob"));
    EXPECT_TRUE(phone().statusLine1->isVisible());
    EXPECT_TRUE(phone().photo->isVisible());
    EXPECT_FALSE(phone().clock->isVisible());
    EXPECT_EQ(phone().statusLine1->font().pointSize(), 15);

    // The new language is checked on the next status shown, not on the line already standing
    // there.
    dlg->switchLanguage(UiLanguage::English);
    calls->ShowCallStatus(CallStatusKind::Talking);
    EXPECT_EQ(phone().statusLine1->text(), QStringLiteral("Talking "));
    EXPECT_TRUE(phone().clock->isVisible());
    // The clock's parts are not padded with zeros: it starts at 0:0:0 and one second later reads
    // 0:0:1, not 0:00:01.
    EXPECT_EQ(phone().clock->text(), QStringLiteral("0:0:0"));
    EXPECT_TRUE(dlg->timerRunning(IDT_CALL_CLOCK));
    // The clock advances by a timer, which needs a running event loop, so the wait pumps events.
    // Five seconds is the limit, not a fixed delay.
    ASSERT_TRUE(
        test::pumpUntil([&] { return phone().clock->text() == QStringLiteral("0:0:1"); }, 5s));

    // Ending a call takes the clock away at once, while the status line stays until its own timer
    // fires.
    calls->ShowCallStatus(CallStatusKind::Ended);
    EXPECT_FALSE(phone().clock->isVisible());
    EXPECT_FALSE(dlg->timerRunning(IDT_CALL_CLOCK));
    EXPECT_TRUE(phone().statusLine1->isVisible()); // until the hide timer
    ASSERT_TRUE(test::pumpUntil([&] { return !phone().statusLine1->isVisible(); }, 5s));

    // Off the phone page the status is kept but not shown.
    dlg->SwitchMainTab(CNorveloDlg::PageLog);
    calls->ShowCallStatus(CallStatusKind::Dialling);
    EXPECT_FALSE(phone().statusLine1->isVisible());
}

TEST_F(CallWindow, TypedIdEnablesCallOnlyWhenItMayBeDialled)
{
    // The local user may appear only after events have been processed, so the test waits for it
    // before it forces the call state to idle.
    ASSERT_TRUE(test::pumpUntil([&] { return client->engine().localUser() != nullptr; }, 10s));
    client->setCallState(CallState::CallIdle);
    client->engine().SetCallTargetSource(0);
    // The button is looked up and asked again on each call, so the same lambda serves as the
    // condition for both waits.
    auto callEnabled = [&] { return phone().callButton->isEnabled(); };

    typeIntoCallBox(QStringLiteral("bob"));
    ASSERT_TRUE(test::pumpUntil(callEnabled, 5s));
    // The capital letter alone is enough for a refusal, as the case "Bob" in the table above
    // shows.
    typeIntoCallBox(QStringLiteral("Bob!"));
    ASSERT_TRUE(test::pumpUntil([&] { return !callEnabled(); }, 5s));
    typeIntoCallBox(QString());
    typeIntoCallBox(QStringLiteral("bob"));
    ASSERT_TRUE(test::pumpUntil(callEnabled, 5s));

    QTest::mouseClick(phone().callButton, Qt::LeftButton);
    EXPECT_EQ(dialled(), u"bob");
    // Only leaving the idle state is checked. The server port is closed, so the test does not
    // depend on how far the call gets.
    EXPECT_NE(client->callState(), CallState::CallIdle);
}

TEST_F(CallWindow, LogPageListsFiltersClearsAndCallsBack)
{
    // The messages go straight to the window, so no call has to be made. The log keeps their
    // order, oldest first: alice, bob, bobby, alice.
    dlg->handleUiMessage(logCall(2, "alice")); // missed
    dlg->handleUiMessage(logCall(0, "bob"));   // outgoing
    dlg->handleUiMessage(logCall(2, "bobby")); // missed
    dlg->handleUiMessage(logCall(1, "alice")); // answered
    CCallLogList* list = log->list();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 4);
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("alice   ")));
    // The time is that of the run, so only the length is compared: 8 characters for the name and
    // its blanks plus 16 for date and time, 24 in all.
    EXPECT_EQ(list->item(0)->text().size(), QStringLiteral("alice   2026/01/01 00:00").size());

    LogPage& page = *dlg->logPage();
    QStringList names;
    // Entry 0 is not a name, so the loop starts at 1. alice has two records but is listed once.
    for (int i = 1; i < page.nameBox->count(); ++i)
        names << page.nameBox->itemText(i);
    EXPECT_EQ(names, (QStringList{QStringLiteral("alice"), QStringLiteral("bob"),
                                  QStringLiteral("bobby")}));

    page.filterButtons[3]->click(); // outgoing
    ASSERT_EQ(list->count(), 1);
    // entryAt counts rows of the filtered list: bob is second in the whole log but row 0 here.
    EXPECT_EQ(log->entryAt(0)->name, u"bob");

    // alice's missed calls go, her answered one stays, and so does her name.
    page.filterButtons[1]->click(); // missed
    // Index 1 is alice. Together with the missed filter this leaves one of the four records, and
    // Clear removes just what both filters select.
    page.nameBox->setCurrentIndex(1);
    ASSERT_EQ(list->count(), 1);
    page.clearButton->click();
    EXPECT_EQ(log->log().entries().size(), 3u);
    // Four entries are the leading one plus three names, because alice still has her answered
    // call. The choice falls back to entry 0.
    EXPECT_EQ(page.nameBox->count(), 4);
    EXPECT_EQ(page.nameBox->currentIndex(), 0);

    // A double click on a row while idle calls that user from the phone page.
    page.filterButtons[0]->click();
    // The log page must be in front before the double click, since the click needs the row's place
    // on screen. The remaining rows are bob, bobby and alice, so row 1 is bobby.
    dlg->SwitchMainTab(CNorveloDlg::PageLog);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(log->entryAt(1)->name, u"bobby");
    list->setCurrentRow(1);
    // An item view receives mouse events on its viewport, and visualItemRect gives the row's
    // rectangle in the viewport's coordinates.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(dialled(), u"bobby");
    EXPECT_EQ(dlg->currentPage(), CNorveloDlg::PagePhone);
}

// Stands in for the friends, block list and profile features: which user each of their
// messages found selected when it came.
struct SelectionWitness final : MainWindowFeature {
    explicit SelectionWitness(CNorveloDlg& window)
        : window(window)
    {}
    std::vector<UiMsg> handledMessages() const override
    {
        return {UiMsg::WM_ADD_FRIEND_ID, UiMsg::WM_BLOCK_SELECTED, UiMsg::WM_VIEW_PROFILE};
    }
    std::intptr_t handleUiMessage(const UiMessage& m) override
    {
        // The selection is read while the message is being handled, because it follows the current
        // page and row and may differ once the handler has returned.
        seen.emplace_back(m.msg, window.GetSelectedUserId());
        return 1;
    }
    CNorveloDlg& window;
    std::vector<std::pair<UiMsg, std::u16string>> seen;
};

TEST_F(CallWindow, LogRowMenuFollowsTheRecordAndActsOnTheSelectedEntry)
{
    SelectionWitness witness(*dlg);
    ASSERT_TRUE(dlg->registerFeature(witness));
    {
        Engine& e = client->engine();
        EngineLockGuard guard(e.lock());
        e.setServerLinkState(ServerLinkState::ServerLoggedIn);
        // The record is added first, so the find on the next line has an entry to return and its
        // pointer can be dereferenced.
        e.friends().AddFriendRecord(MakeUserId("alice"), {});
        FriendRecord& alice = *e.friends().find(MakeUserId("alice"));
        alice.IsFriend = 1;
        alice.Blocked = 1;
    }
    // alice is logged first and so is row 0, bob is row 1. The table below lists bob's row first.
    dlg->handleUiMessage(logCall(2, "alice"));
    dlg->handleUiMessage(logCall(0, "bob"));
    dlg->SwitchMainTab(CNorveloDlg::PageLog);

    struct Expected {
        int row;
        bool call, stop, add, block, blockChecked, profile;
    };
    // alice is a blocked friend; bob is not in the friend table.
    for (const Expected& x : {Expected{1, true, false, true, false, false, false},
                              Expected{0, true, false, false, true, true, true}}) {
        // The caller owns the menu that makeMenu returns, so each round frees its own.
        std::unique_ptr<QMenu> menu(log->makeMenu(x.row));
        ASSERT_NE(menu, nullptr);
        // Items are found by command id, as their texts change with the language. The result is
        // null if the menu has no such item.
        auto item = [&](LogMenuCommand c) {
            for (QAction* a : menu->actions())
                if (commandIdOf(a) == static_cast<int>(c))
                    return a;
            return static_cast<QAction*>(nullptr);
        };
        ASSERT_NE(item(LogMenuCommand::ViewProfile), nullptr);
        EXPECT_EQ(item(LogMenuCommand::Call)->isEnabled(), x.call) << x.row;
        EXPECT_EQ(item(LogMenuCommand::StopCall)->isEnabled(), x.stop) << x.row;
        EXPECT_EQ(item(LogMenuCommand::AddFriend)->isEnabled(), x.add) << x.row;
        EXPECT_EQ(item(LogMenuCommand::Block)->isEnabled(), x.block) << x.row;
        EXPECT_EQ(item(LogMenuCommand::Block)->isChecked(), x.blockChecked) << x.row;
        EXPECT_EQ(item(LogMenuCommand::ViewProfile)->isEnabled(), x.profile) << x.row;
        EXPECT_EQ(item(LogMenuCommand::AddFriend)->text(), QStringLiteral("フレンド追加"));
    }

    // Block and View Profile reach their features with the entry's user as the selection.
    log->list()->setCurrentRow(0);
    std::unique_ptr<QMenu> menu(log->makeMenu(0));
    for (LogMenuCommand c : {LogMenuCommand::Block, LogMenuCommand::ViewProfile})
        for (QAction* a : menu->actions())
            if (commandIdOf(a) == static_cast<int>(c))
                a->trigger();
    // The size check is fatal because the next two lines index into the vector.
    ASSERT_EQ(witness.seen.size(), 2u);
    EXPECT_EQ(witness.seen[0], std::pair(UiMsg::WM_BLOCK_SELECTED, std::u16string(u"alice")));
    EXPECT_EQ(witness.seen[1], std::pair(UiMsg::WM_VIEW_PROFILE, std::u16string(u"alice")));
    // Off the log page the log's selection is no one's.
    dlg->SwitchMainTab(CNorveloDlg::PageWhiteboard);
    EXPECT_EQ(dlg->GetSelectedUserId(), u"");
}

TEST_F(CallWindow, LogIsWrittenAtTheEndOfTheRun)
{
    dlg->handleUiMessage(logCall(2, "alice"));
    dlg->ShutdownApplication();
    // The window lets go of its features before log is destroyed, so it keeps no pointer to a dead
    // object.
    dlg->clearFeatures();
    log.reset();
    // A second CallLogFile reads the file from disk, which shows that the entry was written and
    // not just held in memory.
    const CallLogFile again(client->dataFolder() / "Norvello.log");
    ASSERT_EQ(again.entries().size(), 1u);
    EXPECT_EQ(again.entries()[0].name, u"alice");
    EXPECT_EQ(again.entries()[0].kind, CallLogKind::Missed);
}

} // namespace
} // namespace norvelo
