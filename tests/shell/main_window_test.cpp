// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/chat_feature.h"
#include "chat/ui/chat_ids.h"
#include "chat/ui/chat_texts.h"
#include "chat/ui/msg_dlg.h"
#include "chat/ui/msg_panes.h"
#include "client/client.h"
#include "controls/command_action.h"
#include "controls/control_ids.h"
#include "controls/custom_status_bar.h"
#include "controls/hint_combo_box.h"
#include "controls/hover_buttons.h"
#include "controls/standard_bar_ctrl.h"
#include "engine/server_addresses.h"
#include "media/null_audio_backend.h"
#include "platform/qt/qt_reactor.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "support/main_window_setup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace norvelo {
namespace {

// A feature that counts the commands and messages it was given.
class CountingFeature final : public MainWindowFeature {
public:
    // Both lists are given back unchanged as the feature's claims; an empty list claims nothing of
    // that kind.
    CountingFeature(std::vector<UiMsg> messages, std::vector<int> commands)
        : m_messages(std::move(messages))
        , m_commands(std::move(commands))
    {}
    std::vector<UiMsg> handledMessages() const override { return m_messages; }
    std::vector<int> handledCommands() const override { return m_commands; }
    std::intptr_t handleUiMessage(const UiMessage&) override
    {
        ++messages;
        // A value that can be told from the 0 an unclaimed message gives, so a test can see that
        // the feature's own result travels back through the window.
        return 7;
    }
    void handleCommand(int) override { ++commands; }
    void languageChanged(UiLanguage lang) override { language = lang; }

    int messages = 0;
    int commands = 0;
    // Empty until the window reports a language, which tells a feature that was never told from
    // one that was.
    std::optional<UiLanguage> language;

private:
    std::vector<UiMsg> m_messages;
    std::vector<int> m_commands;
};

// A main window over a real engine whose server is a closed loopback port.
struct MainWindowFixture : ::testing::Test {
    // The order of these members matters: the engine and the window take references to the
    // reactor, bus and clock, so those are declared first and destroyed last. The temporary folder
    // outlives them all.
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> engine;
    std::unique_ptr<CNorveloDlg> dlg;

    // The engine comes before the window, which takes a reference to it. makeAudio is called from
    // here and not from a constructor, so a derived fixture's override is reached. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override
    {
        ClientOptions options = test::ClosedServerClientOptions(data.path().toStdString());
        options.audio = makeAudio();
        engine = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*engine, bus, clock);
        ASSERT_TRUE(test::OpenMainWindow(*dlg));
    }
    virtual std::unique_ptr<AudioBackend> makeAudio() { return nullptr; }
    void TearDown() override
    {
        // The run is shut down while both objects still exist, and the window then goes before the
        // engine it refers to.
        dlg->ShutdownApplication();
        dlg.reset();
        engine.reset();
    }

    template <class T = QWidget> T* control(int id)
    {
        // Finds a control by the object name made from its id. The result is null when the name is
        // absent or the widget is not a T, so callers check it or use shown().
        return dlg->findChild<T*>(controlObjectName(id));
    }
    // A missing control counts as not shown. isVisible is also false when a parent is hidden,
    // which is how a control on a page that is not current reads as hidden.
    bool shown(int id) { return control(id) && control(id)->isVisible(); }
};

TEST_F(MainWindowFixture, BuildsInEachLanguageWithItsTexts)
{
    struct Case {
        UiLanguage lang;
        const char* phoneTab;
        const char* logTab;
        const char* hint;
    };
    const Case cases[] = {
        {UiLanguage::Japanese, "電話", "ログ", "相手のユーザー名を入力"},
        {UiLanguage::English, "Phone", "Log", "Type Norvelo Name"},
        {UiLanguage::Chinese, "电话", "呼叫记录", "请键入要拨呼叫的用户名"},
    };
    // Fetched once and used across all the switches, so the texts have to change on the same tab
    // bar; a switch that built a new one would leave this pointer stale.
    auto* tabs = control<QTabBar>(toInt(ControlId::MainTab));
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    // Read before any switch: the window comes up with its Japanese text.
    EXPECT_EQ(dlg->statusBarCtrl()->statusText(), QStringLiteral("　接続中..."));
    for (const Case& c : cases) {
        dlg->switchLanguage(c.lang);
        EXPECT_EQ(tabs->tabText(0), QString::fromUtf8(c.phoneTab));
        EXPECT_EQ(tabs->tabText(3), QString::fromUtf8(c.logTab));
        EXPECT_EQ(control<CHintComboBox>(toInt(ControlId::CallBox))->hintText(),
                  QString::fromUtf8(c.hint));
    }
    // Still three menus after three switches, so a switch replaces the menus and does not add to
    // them.
    EXPECT_EQ(dlg->menuBar()->actions().size(), 3);
}

TEST_F(MainWindowFixture, PagesSwitchAndShowTheirControls)
{
    struct Case {
        int page;
        bool callBox, frame, spare, logList, players;
    };
    // One column covers the call box, the call button and the friend list, which come and go
    // together. The frame is shared by the phone and the log page, so it cannot be tied to either
    // one alone.
    const Case cases[] = {
        {CNorveloDlg::PagePhone, true, true, false, false, false},
        {CNorveloDlg::PageWhiteboard, false, false, true, false, false},
        {CNorveloDlg::PageRecordings, false, false, false, false, true},
        {CNorveloDlg::PageLog, false, true, false, true, false},
    };
    for (const Case& c : cases) {
        dlg->SwitchMainTab(c.page);
        EXPECT_EQ(dlg->currentPage(), c.page);
        EXPECT_EQ(shown(toInt(ControlId::CallBox)), c.callBox) << c.page;
        EXPECT_EQ(shown(toInt(ControlId::CallButton)), c.callBox) << c.page;
        EXPECT_EQ(shown(toInt(ControlId::FriendList)), c.callBox) << c.page;
        EXPECT_EQ(shown(toInt(ControlId::PageFrame)), c.frame) << c.page;
        EXPECT_EQ(shown(toInt(ControlId::WhiteboardSpare)), c.spare) << c.page;
        EXPECT_EQ(shown(toInt(ControlId::LogList)), c.logList) << c.page;
        EXPECT_EQ(shown(toInt(ControlId::PlayButton)), c.players) << c.page;
        // The call status shows only during a call.
        EXPECT_FALSE(shown(toInt(ControlId::PhotoStatic))) << c.page;
    }
}

TEST_F(MainWindowFixture, EscapeDoesNotCloseAndCloseOnlyHides)
{
    // Sent to a child and to the window itself, because a key the child does not use climbs to its
    // parent and could close the window from there.
    QTest::keyClick(control(toInt(ControlId::CallBox)), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());

    // Closing here only hides the window and the run goes on; the message below brings the same
    // window back. The case without a tray, further down, ends the run instead.
    dlg->close();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->shuttingDown());
    dlg->handleUiMessage(UiMessage{UiMsg::WM_SHOW_MAIN_WINDOW, 0, 0, {}});
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainWindowFixture, EnterCallsOnlyOnThePhonePageWithCallEnabled)
{
    // Claims the call button's command, so an Enter that gets through is counted here.
    CountingFeature calls({}, {toInt(ControlId::CallButton)});
    ASSERT_TRUE(dlg->registerFeature(calls));
    QWidget* box = control(toInt(ControlId::CallBox));
    QTest::keyClick(box, Qt::Key_Return); // Call is disabled until the engine enables it
    EXPECT_EQ(calls.commands, 0);
    dlg->handleUiMessage(UiMessage{UiMsg::WM_ENABLE_CALL_BUTTON, 1, 0, {}});
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(calls.commands, 1);
    // The test has not disabled Call again, so it is the page that keeps the count at 1. The
    // window must also stay open, since Enter is a key that dialogs commonly take as an accept.
    dlg->SwitchMainTab(CNorveloDlg::PageLog);
    QTest::keyClick(dlg.get(), Qt::Key_Enter);
    EXPECT_EQ(calls.commands, 1);
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(MainWindowFixture, EachMessageAndCommandHasOneFeatureAndASecondClaimIsRefused)
{
    CountingFeature chat({UiMsg::WM_OPEN_CHAT}, {toInt(CommandId::SendMessage)});
    CountingFeature sameMessage({UiMsg::WM_OPEN_CHAT}, {});
    // Its message is free but its command is taken. This is the mixed case that shows a refusal
    // must come before anything is entered, or the message would stay claimed by a feature that
    // was turned down.
    CountingFeature sameCommand({UiMsg::WM_SEND_FILE_TO}, {toInt(CommandId::SendMessage)});
    CountingFeature windowsOwn({UiMsg::WM_SHOW_MAIN_WINDOW}, {});
    ASSERT_TRUE(dlg->registerFeature(chat));
    EXPECT_FALSE(dlg->registerFeature(sameMessage));
    EXPECT_FALSE(dlg->registerFeature(sameCommand));
    EXPECT_FALSE(dlg->registerFeature(windowsOwn));
    // A refused feature takes nothing, not even the claims that were free.
    EXPECT_FALSE(dlg->handles(UiMsg::WM_SEND_FILE_TO));

    EXPECT_EQ(dlg->handleUiMessage(UiMessage{UiMsg::WM_OPEN_CHAT, 0, 0, {}}), 7);
    EXPECT_EQ(dlg->handleUiMessage(UiMessage{UiMsg::WM_SEND_FILE_TO, 0, 0, {}}), 0);
    // Enabled by hand, so the trigger does not depend on which page or friend is selected.
    dlg->toolBarCtrl()->button(toInt(CommandId::SendMessage))->setEnabled(true);
    dlg->toolBarCtrl()->button(toInt(CommandId::SendMessage))->trigger();
    EXPECT_EQ(chat.messages, 1);
    EXPECT_EQ(chat.commands, 1);
    EXPECT_EQ(sameMessage.messages + sameCommand.commands, 0);

    dlg->switchLanguage(UiLanguage::Chinese);
    EXPECT_EQ(chat.language, UiLanguage::Chinese);
    // A refused feature is not told of language changes either.
    EXPECT_FALSE(sameMessage.language.has_value());
}

TEST_F(MainWindowFixture, QuitEndsADialogThatRefusesCancel)
{
    // Like the password dialog while its request waits for the server.
    class Waiting final : public QDialog {
    public:
        // Keeps the dialog open on Escape and on close(), since QDialog sends both through
        // reject(). A shutdown therefore has to end the dialog by some other way than cancelling
        // it.
        void reject() override {}
    };
    Waiting waiting;
    waiting.setModal(true);
    // Shown and not executed, so the test goes on while the dialog is the active modal widget.
    waiting.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &waiting);
    dlg->requestShutdown();
    // The dialog is gone as soon as the request returns, but the shutdown itself follows from the
    // event loop, so the test has to pump events until it begins.
    EXPECT_FALSE(waiting.isVisible());
    QDeadlineTimer deadline(5000);
    while (!dlg->shuttingDown() && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_TRUE(dlg->shuttingDown());
}

TEST_F(MainWindowFixture, TheFirstPaintStartsTheNetworkOnce)
{
    QDeadlineTimer deadline(5000);
    // The choice stays empty until the network has started, so it serves as the sign that the
    // first paint was handled.
    while (!engine->presenceChoice().has_value() && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_TRUE(engine->presenceChoice().has_value()); // the network's records exist
    engine->setPresenceChoice(2);
    // update() only queues a paint; the wait lets it happen. A second start would make the records
    // afresh and lose the 2 set just above.
    dlg->update();
    QTest::qWait(50);
    EXPECT_EQ(engine->presenceChoice(), 2); // not made afresh by a second paint
}

// The poll timer runs only while there is something to poll: it stops once the requests are
// taken, and a request an engine thread leaves starts it again.
TEST_F(MainWindowFixture, ThePollStopsWhenIdleAndARequestStartsItAgain)
{
    dlg->switchLanguage(UiLanguage::English);
    // Started by hand, so the wait below watches a running timer stop whatever state the window's
    // opening left it in.
    dlg->startTimerId(IDT_POLL);
    QDeadlineTimer deadline(5000);
    while (dlg->timerRunning(IDT_POLL) && !deadline.hasExpired())
        QTest::qWait(10);
    ASSERT_FALSE(dlg->timerRunning(IDT_POLL));

    // The put comes from a real second thread, and join makes sure it is finished. The text can
    // then appear only if the request set the stopped timer going again, which happens in this
    // thread's event loop.
    std::thread([&] { engine->engine().uiRequests.StatusTextRequest.put(4); }).join();
    QDeadlineTimer shown(5000);
    while (dlg->statusBarCtrl()->statusText() != QStringLiteral("Offline") && !shown.hasExpired())
        QTest::qWait(10);
    EXPECT_EQ(dlg->statusBarCtrl()->statusText(), QStringLiteral("Offline"));
}

TEST_F(MainWindowFixture, StatusTextsFollowTheRequestsAtThePoll)
{
    dlg->switchLanguage(UiLanguage::English);
    engine->engine().uiRequests.StatusTextRequest.put(4);
    // Polled directly, so no timer or event loop is involved: code 4 reads as Offline and code 0
    // as Online.
    dlg->poller().poll(IDT_POLL);
    EXPECT_EQ(dlg->statusBarCtrl()->statusText(), QStringLiteral("Offline"));
    engine->engine().uiRequests.StatusTextRequest.put(0);
    dlg->poller().poll(IDT_POLL);
    EXPECT_EQ(dlg->statusBarCtrl()->statusText(), QStringLiteral("Online"));
}

TEST_F(MainWindowFixture, WithoutATrayClosingEndsTheRunInOrder)
{
    // With no tray, the same close() that otherwise hides the window starts the shutdown, which
    // completes later in the event loop.
    dlg->setTrayAvailable(false);
    dlg->close();
    QDeadlineTimer deadline(5000);
    while (!dlg->shuttingDown() && !deadline.hasExpired())
        QTest::qWait(10);
    EXPECT_TRUE(dlg->shuttingDown());
    EXPECT_TRUE(engine->stopped());
    // By the time the engine reports that it has stopped, its data file lies in the fixture's
    // folder.
    EXPECT_TRUE(QFile::exists(data.filePath(QStringLiteral("fdb.dat"))));
}

TEST_F(MainWindowFixture, TheStatusBarIsShownWhole)
{
    auto* bar = dlg->findChild<CCustomStatusBar*>();
    ASSERT_NE(bar, nullptr);
    // Saves a picture to the path in the variable when it is set; the checks are the same either
    // way.
    if (qEnvironmentVariableIsSet("NORVELO_SHOT"))
        dlg->grab().save(qEnvironmentVariable("NORVELO_SHOT"));
    EXPECT_LE(bar->geometry().bottom(), dlg->rect().bottom());
    // A bar or label lower than its size hint would cut its text. Each bottom edge is compared in
    // the coordinates of the widget around it: the bar in the window, the labels in the bar.
    EXPECT_GE(bar->height(), bar->sizeHint().height());
    for (int pane = 0; pane < 3; ++pane) {
        auto* label = bar->findChild<QLabel*>(QStringLiteral("pane_%1").arg(pane));
        ASSERT_NE(label, nullptr);
        EXPECT_GE(label->height(), label->sizeHint().height()) << pane;
        EXPECT_LE(label->geometry().bottom(), bar->rect().bottom()) << pane;
    }
}

TEST_F(MainWindowFixture, SendButtonsFollowThePageAndTheSelectionTogether)
{
    struct OnlineRow final : FriendSelection {
        std::optional<int> selectedImage() const override { return 1; }
        std::u16string selectedId() const override { return u"alice"; }
    } row;
    // A row that would allow sending on every page, so whatever disables the buttons below must
    // come from the page.
    dlg->setFriendSelection(&row);
    auto enabled = [&](CommandId c) { return dlg->toolBarCtrl()->button(toInt(c))->isEnabled(); };
    for (int page : {CNorveloDlg::PagePhone, CNorveloDlg::PageWhiteboard,
                     CNorveloDlg::PageRecordings, CNorveloDlg::PageLog}) {
        dlg->SwitchMainTab(page);
        dlg->UpdateSelectionButtons(); // what a refresh of the friend list runs
        // Both the page switch and the list refresh set these buttons. The refresh runs last here,
        // so it would enable them on the wrong page if it looked at the selection alone.
        const bool phone = page == CNorveloDlg::PagePhone;
        EXPECT_EQ(enabled(CommandId::SendMessage), phone) << page;
        EXPECT_EQ(enabled(CommandId::SendFile), phone) << page;
    }
    // The row ends with this body while the window lives on until TearDown, so the window has to
    // let go of it.
    dlg->setFriendSelection(nullptr);
}

// The friend list as the presence commands and the chat see it.
struct RowOfBob final : FriendSelection {
    std::optional<int> selectedImage() const override { return 1; }
    std::u16string selectedId() const override { return u"bob"; }
    // Keeps every partner in order, empty ids included, since an empty one is what the presence
    // test expects when calls become possible again.
    void setCallPartner(const std::u16string& id) override { partners.push_back(id); }
    void setCallsBarred() override { ++barred; }
    std::vector<std::u16string> partners;
    int barred = 0;
};

TEST_F(MainWindowFixture, ALanguageSwitchRetranslatesTheWindowAndAnOpenChat)
{
    RowOfBob row;
    dlg->setFriendSelection(&row);
    ChatFeature chat(*dlg, *engine);
    ASSERT_TRUE(dlg->registerFeature(chat));
    dlg->handleUiMessage(UiMessage{UiMsg::WM_OPEN_CHAT, 0, 0, {}});
    ASSERT_EQ(chat.windows().windows().size(), 1u);
    CMsgDlg* window = chat.windows().windows().front();
    window->inputBox()->setPlainText(QStringLiteral("half a sentence"));
    // Taken before the switches and read after each of them, so the chat has to retranslate the
    // button it has and not build another.
    auto* send =
        window->findChild<QPushButton*>(controlObjectName(toInt(chat::ChatControl::SendButton)));
    ASSERT_NE(send, nullptr);
    // Looks the action up anew each time, so a menu rebuilt by a language switch is read and not
    // an action that is gone.
    auto checked = [&](CommandId c) {
        return findCommandAction(dlg->menuBar(), toInt(c))->isChecked();
    };

    struct Case {
        UiLanguage lang;
        CommandId item;
        const char* fileMenu;
        const char* phoneTab;
        const char* send;
    };
    // The window starts in Japanese, so Japanese comes last and each step is a real change. It
    // also leaves Japanese chosen for the check after the loop. Only the English row spells out
    // the send text; the others compare with ChatSendText.
    const Case cases[] = {
        {UiLanguage::English, CommandId::LanguageEnglish, "File(&F)", "Phone", "Send"},
        {UiLanguage::Chinese, CommandId::LanguageChinese, "文件(&F)", "电话", nullptr},
        {UiLanguage::Japanese, CommandId::LanguageJapanese, "ファイル(&F)", "電話", nullptr},
    };
    for (const Case& c : cases) {
        findCommandAction(dlg->menuBar(), toInt(c.item))->trigger();
        EXPECT_EQ(dlg->language(), c.lang);
        EXPECT_EQ(dlg->menuBar()->actions().front()->text(), QString::fromUtf8(c.fileMenu));
        EXPECT_EQ(control<QTabBar>(toInt(ControlId::MainTab))->tabText(0),
                  QString::fromUtf8(c.phoneTab));
        for (CommandId l :
             {CommandId::LanguageJapanese, CommandId::LanguageEnglish, CommandId::LanguageChinese})
            EXPECT_EQ(checked(l), l == c.item) << toInt(l);
        // The checks for the page and the presence have to be carried over to the retranslated
        // menu, though neither was touched by the switch.
        EXPECT_TRUE(checked(CommandId::ViewPhone));
        EXPECT_TRUE(checked(CommandId::PresenceOnline));
        // The open chat follows, and keeps what was typed.
        EXPECT_EQ(window->language(), c.lang);
        EXPECT_EQ(window->windowTitle(), chat::ChatTitle(QStringLiteral("bob"), c.lang));
        EXPECT_EQ(window->menuBar()->actions().front()->text(), chat::ChatMenuTitle(0, c.lang));
        EXPECT_EQ(send->text(), chat::ChatSendText(c.lang));
        if (c.send) {
            EXPECT_EQ(send->text(), QString::fromUtf8(c.send));
        }
        EXPECT_EQ(window->inputBox()->toPlainText(), QStringLiteral("half a sentence"));
        if (qEnvironmentVariableIsSet("NORVELO_SHOT_DIR")) {
            const QString dir = qEnvironmentVariable("NORVELO_SHOT_DIR");
            const int n = static_cast<int>(c.lang);
            dlg->grab().save(QStringLiteral("%1/main_%2.png").arg(dir).arg(n));
            window->grab().save(QStringLiteral("%1/chat_%2.png").arg(dir).arg(n));
        }
    }
    // The language already chosen changes nothing, not even the menu.
    QAction* before = dlg->menuBar()->actions().front();
    // An action of the same address shows that the menu was not rebuilt when the chosen language
    // was picked again.
    findCommandAction(dlg->menuBar(), toInt(CommandId::LanguageJapanese))->trigger();
    EXPECT_EQ(dlg->menuBar()->actions().front(), before);
    // The window still refers to the chat feature, which ends with this body, and TearDown goes on
    // using the window.
    dlg->clearFeatures();
}

TEST_F(MainWindowFixture, AfterASwitchTheNextPollShowsTheStatusInTheNewLanguage)
{
    // Before any status came, the start's text is kept, in the new language.
    dlg->switchLanguage(UiLanguage::English);
    dlg->poller().poll(IDT_POLL);
    EXPECT_EQ(dlg->statusBarCtrl()->statusText(), QStringLiteral("Connecting..."));
    engine->engine().uiRequests.StatusTextRequest.put(0);
    dlg->poller().poll(IDT_POLL);
    dlg->switchLanguage(UiLanguage::Chinese);
    // No new request came since the English text, so the last status has to be remembered and
    // shown again in the new language.
    dlg->poller().poll(IDT_POLL);
    EXPECT_EQ(dlg->statusBarCtrl()->statusText(), QStringLiteral("联机"));
}

TEST_F(MainWindowFixture, PresenceCommandsSetTheChecksTheEngineAndTheFriendList)
{
    // Presence can be compared only once the network's records exist; before that the choice is
    // empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->presenceChoice().has_value(); }, 5000));
    RowOfBob row;
    dlg->setFriendSelection(&row);
    auto checked = [&](CommandId c) {
        return findCommandAction(dlg->menuBar(), toInt(c))->isChecked();
    };
    // The menu and the engine number the same states differently: Online is 0 in the menu and 1 in
    // the engine, Offline 1 and 0, Away 2 in both.
    struct Case {
        CommandId command;
        int menuPresence;
        int choice;
    };
    // One Offline and two Online in this sequence account for the single bar and the two empty
    // partners checked after the loop. Each Online follows a different state.
    const Case cases[] = {
        {CommandId::PresenceAway, 2, 2},   {CommandId::PresenceOffline, 1, 0},
        {CommandId::PresenceOnline, 0, 1}, {CommandId::PresenceAway, 2, 2},
        {CommandId::PresenceOnline, 0, 1},
    };
    for (const Case& c : cases) {
        // The status bar's presence popup gives the same commands as the menu.
        emit dlg->statusBarCtrl()->presenceCommand(toInt(c.command));
        EXPECT_EQ(dlg->menuPresence(), c.menuPresence) << toInt(c.command);
        EXPECT_EQ(engine->presenceChoice(), c.choice) << toInt(c.command);
        for (CommandId p :
             {CommandId::PresenceOnline, CommandId::PresenceOffline, CommandId::PresenceAway})
            EXPECT_EQ(checked(p), p == c.command) << toInt(c.command);
    }
    EXPECT_EQ(row.barred, 1);
    // Online, from Offline and from Away, makes calls possible again.
    EXPECT_EQ(row.partners, (std::vector<std::u16string>{u"", u""}));

    dlg->SetPresenceOffline();
    dlg->poller().poll(IDT_POLL);
    EXPECT_EQ(dlg->statusBarCtrl()->statusText(), QStringLiteral("　  オフライン"));
    dlg->setFriendSelection(nullptr);
}

TEST_F(MainWindowFixture, AQuitDuringModalDialogsShutsDownOnlyOnceTheirLoopsHaveReturned)
{
    bool runningAfterTheDialogs = false;
    // Runs once the application's loop below has started, so the dialogs' loops are nested in it
    // as they are in a real run.
    QTimer::singleShot(0, dlg.get(), [&] {
        QDialog first;
        QTimer::singleShot(0, &first, [&] { dlg->requestShutdown(); });
        first.exec();
        // What a caller may do next: ask something in a dialog of its own.
        QDialog second;
        // Nothing here closes this dialog, so it returns only because the pending quit ends it
        // too.
        second.exec();
        // The calling code is still on the stack, so the window and the engine must not have been
        // shut down yet.
        runningAfterTheDialogs = !dlg->shuttingDown() && !engine->stopped();
    });
    // The application's loop, bounded.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    QApplication::exec();
    EXPECT_TRUE(runningAfterTheDialogs);
    EXPECT_TRUE(dlg->shuttingDown());
    EXPECT_TRUE(engine->stopped());
}

struct NoMicrophone : MainWindowFixture {
    std::unique_ptr<AudioBackend> makeAudio() override
    {
        // Only opening the input fails, so a start of voice still gets its playback.
        auto audio = std::make_unique<NullAudioBackend>();
        audio->setFailInputOpen(true);
        return audio;
    }
};

TEST_F(NoMicrophone, AVoiceStartWithoutAMicrophoneShowsTheCodecErrorBox)
{
    // The start counts as done although the microphone failed; the error reaches the user
    // separately, as a box that comes up later from the event loop.
    ASSERT_EQ(engine->voice().StartVoiceAudio(), 1) << "playback still runs";
    QMessageBox* box = nullptr;
    QDeadlineTimer deadline(5000);
    while (!box && !deadline.hasExpired()) {
        QTest::qWait(10);
        box = dlg->findChild<QMessageBox*>();
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("PCM CODEC Error"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("ERROR"));
    engine->voice().StopVoiceAudio();
    box->close();
}

} // namespace
} // namespace norvelo

namespace norvelo {

TEST(MainPages, AWidgetPutInPlaceBeforeTheWindowShowsKeepsTheOldOnesVisibility)
{
    PhonePage phone;
    phone.resize(400, 300);
    const QString name = phone.friendList()->objectName();
    RecordingsPage recordings;
    // Before the pages are shown, isVisible is false for both old widgets, so the replacement has
    // to follow this explicit hide and not isVisible. The friend list was not hidden and must
    // appear with its page.
    recordings.recordUsers()->hide();

    auto* list = new QWidget;
    phone.setFriendList(list);
    auto* users = new QWidget;
    recordings.setRecordUsers(users);
    phone.show();
    recordings.show();
    EXPECT_EQ(phone.friendList(), list);
    EXPECT_EQ(list->parentWidget(), &phone);
    // The new widget takes over the name, so a lookup by control id finds it in place of the old
    // one.
    EXPECT_EQ(list->objectName(), name);
    EXPECT_TRUE(list->isVisible());
    // A widget that was given the parent but no place in the layout could be visible and still
    // have no size.
    EXPECT_FALSE(list->geometry().isEmpty());
    EXPECT_FALSE(users->isVisible());
}

} // namespace norvelo
