// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window and the main window's side of it, offscreen, over a fake link.
#include "chat/chat_message.h"
#include "chat/rtf_chat_text.h"
#include "chat/rtf_test_print.h"
#include "chat/rtf_writer.h"
#include "chat/ui/chat_ids.h"
#include "chat/ui/chat_layout.h"
#include "chat/ui/chat_windows.h"
#include "chat/ui/msg_dlg.h"
#include "chat/ui/msg_panes.h"
#include "controls/command_action.h"

#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include "fake_chat_link.h"

namespace norvelo::test {

namespace {

using chat::ChatCommand;
using chat::ChatControl;

// The main window as the chat sees it: the bus it posts WM_CHAT_CLOSED to, handed to the
// chat windows like the real one does.
class MainWindowFake final : public UiMessageHandler {
public:
    MainWindowFake()
        : windows(link, bus,
                  ChatWindows::Seams{[] { return std::u16string(u"alice"); },
                                     [this] { return language; }, [this] { return page; }})
    {
        bus.setHandler(this);
        windows.selectedFriendId = [this] { return selected; };
    }
    std::intptr_t handleUiMessage(const UiMessage& m) override
    {
        return windows.handleUiMessage(m).value_or(0);
    }
    void deliverPosts() { QCoreApplication::sendPostedEvents(); }

    FakeChatLink link;
    UiBus bus;
    ChatWindows windows;
    UiLanguage language = UiLanguage::English;
    int page = 0;
    std::optional<std::u16string> selected = std::u16string(u"bob");
};

class ChatWindowTest : public ::testing::Test {
protected:
    CMsgDlg* open()
    {
        CMsgDlg* w = main.windows.OnOpenChat();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // A message from `sender` as the text channel delivers it.
    std::vector<std::uint8_t> delivery(std::u16string sender, const RichDocument& doc)
    {
        std::vector<std::uint8_t> payload = wideIdBuffer(sender);
        const auto body = widenChatText(writeRtf(doc));
        payload.insert(payload.end(), body.begin(), body.end());
        return payload;
    }
    static RichDocument text(std::u16string s, CharFormat f = {u"Arial", 0, 20, RgbColor{}})
    {
        RichDocument d;
        d.paragraphs.emplace_back();
        appendText(d.paragraphs.back(), s, f);
        return d;
    }
    static std::string plain(const RichDocument& d) { return utf8(plainText(d)); }
    static std::string inputText(CMsgDlg* w) { return w->inputBox()->toPlainText().toStdString(); }

    MainWindowFake main;
};

} // namespace

TEST(ChatLayout, PlacesThePartsByTheBars)
{
    struct Case {
        bool toolBar, statusBar;
        QRect history, formatBar, input, send;
    };
    // Client 400 × 600, tool bar 30 high: 3H/4 = 450.
    const Case cases[] = {
        {true, true, {0, 30, 400, 430}, {0, 460, 400, 22}, {0, 482, 360, 98}, {360, 482, 40, 98}},
        {true, false, {0, 30, 400, 450}, {0, 480, 400, 22}, {0, 502, 360, 98}, {360, 502, 40, 98}},
        {false, true, {0, 0, 400, 430}, {0, 430, 400, 22}, {0, 452, 360, 128}, {360, 452, 40, 128}},
        {false,
         false,
         {0, 0, 400, 450},
         {0, 450, 400, 22},
         {0, 472, 360, 128},
         {360, 472, 40, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tool bar " << c.toolBar << ", status bar " << c.statusBar);
        const auto l = chat::computeChatLayout({400, 600}, 30, c.toolBar, c.statusBar, false);
        EXPECT_EQ(l.history, c.history);
        EXPECT_EQ(l.formatBar, c.formatBar);
        EXPECT_EQ(l.input, c.input);
        EXPECT_EQ(l.send, c.send);
        EXPECT_EQ(l.placeStatus, c.statusBar);
        if (c.statusBar) {
            EXPECT_EQ(l.status, QRect(0, 580, 400, 20));
        }
    }
    EXPECT_FALSE(chat::computeChatLayout({400, 600}, 30, true, true, true).placeStatus);
}

TEST_F(ChatWindowTest, WindowLaysItselfOutAndFollowsTheViewCommands)
{
    CMsgDlg* w = open();
    w->resize(500, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->minimumSize(), QSize(200, 400));
    EXPECT_EQ(w->maximumSize(), QSize(650, 650));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Message-bob"));

    auto* toolBar = w->findChild<QToolBar*>(QStringLiteral("ctl_222"));
    auto* send = w->findChild<QPushButton*>(QStringLiteral("ctl_918"));
    ASSERT_TRUE(toolBar && send);
    EXPECT_EQ(send->text(), QStringLiteral("Send"));
    std::vector<int> buttons;
    for (QAction* a : toolBar->actions())
        buttons.push_back(commandIdOf(a));
    EXPECT_EQ(buttons, (std::vector<int>{615, 11482, 989, 977, 988}));
    EXPECT_EQ(toolBar->actions()[3]->toolTip(), QStringLiteral("Urgent Message "));

    const QRect history = w->historyPane()->geometry();
    const QRect input = w->inputBox()->geometry();
    const QSize client = w->centralWidget()->size();
    EXPECT_EQ(history.width(), client.width());
    EXPECT_EQ(input.width(), client.width() - 40);
    EXPECT_EQ(input.bottom() + 1, client.height() - 20);

    w->onCommand(toInt(ChatCommand::ViewStatusbar));
    EXPECT_EQ(w->historyPane()->height(), history.height() + 20);
    EXPECT_EQ(w->inputBox()->height(), input.height());
    EXPECT_FALSE(findCommandAction(w->menuBar(), 225)->isChecked());

    w->onCommand(toInt(ChatCommand::ViewToolbar));
    EXPECT_EQ(w->historyPane()->y(), 0);
    EXPECT_EQ(w->historyPane()->height(), history.height() + 20);
    EXPECT_EQ(w->inputBox()->height(), input.height() + history.y());
}

TEST_F(ChatWindowTest, EscapeNeverClosesAndOnlyEnterInTheInputSends)
{
    CMsgDlg* w = open();
    auto* send = w->findChild<QPushButton*>(QStringLiteral("ctl_918"));
    QTest::keyClicks(w->inputBox(), QStringLiteral("hi"));
    for (QWidget* target : {static_cast<QWidget*>(w->historyPane()), static_cast<QWidget*>(send),
                            static_cast<QWidget*>(w->inputBox())})
        QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(w->historyPane(), Qt::Key_Return);
    QTest::keyClick(send, Qt::Key_Enter);
    main.deliverPosts();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(main.windows.windows().size(), 1u);
    EXPECT_TRUE(main.link.queued.empty());

    QTest::keyClick(w->inputBox(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(main.link.queued.size(), 1u);
    QTest::keyClicks(w->inputBox(), QStringLiteral("again"));
    QTest::keyClick(w->inputBox(), Qt::Key_Enter);
    ASSERT_EQ(main.link.queued.size(), 2u);
    const auto sent = readRtf(narrowChatText(main.link.queued[1].body));
    ASSERT_TRUE(sent);
    // Enter sends before it can become a paragraph mark inside the message.
    EXPECT_EQ(plain(*sent), "alice: again");
    EXPECT_EQ(main.link.queued[1].peerId, u"bob");
}

TEST_F(ChatWindowTest, SentMessageIsEchoedAsSentAndRefusedOneKeepsTheInput)
{
    CMsgDlg* w = open();
    w->inputBox()->insertPlainText(QStringLiteral("日本語 text"));
    w->OnSend();
    ASSERT_EQ(main.link.queued.size(), 1u);
    const auto sent = readRtf(narrowChatText(main.link.queued[0].body));
    ASSERT_TRUE(sent);
    EXPECT_EQ(w->historyDocument(), *sent);
    EXPECT_EQ(plain(*sent), "alice: 日本語 text");
    EXPECT_EQ(sent->paragraphs[0].runs[0].format, w->prefixFormat());
    EXPECT_TRUE(w->inputBox()->toPlainText().isEmpty());

    // The channel refuses: the input stays as typed, without a prefix, and the user is told.
    main.link.queueResult = 0;
    QTest::keyClicks(w->inputBox(), QStringLiteral("lost?"));
    w->OnSend();
    EXPECT_EQ(inputText(w), "lost?");
    EXPECT_EQ(w->statusText().toStdString(), "The message could not be sent.");
    EXPECT_EQ(w->historyDocument(), *sent);

    // Too long for one message: not even handed to the channel.
    main.link.queueResult = 1;
    w->inputBox()->setPlainText(QString(33000, QLatin1Char('x')));
    w->OnSend();
    EXPECT_EQ(main.link.queued.size(), 2u);
    EXPECT_EQ(w->inputBox()->toPlainText().size(), 33000);
    EXPECT_EQ(w->statusText().toStdString(), "The message is too long to send.");

    w->inputBox()->clear();
    w->OnSend(); // empty: nothing at all
    EXPECT_EQ(main.link.queued.size(), 2u);
}

TEST_F(ChatWindowTest, OneTypingNoticePerBurst)
{
    CMsgDlg* w = open();
    QTest::keyClicks(w->inputBox(), QStringLiteral("abc"));
    EXPECT_EQ(main.link.typing.size(), 1u);
    QTest::mouseClick(w->inputBox()->viewport(), Qt::LeftButton);
    QTest::keyClicks(w->inputBox(), QStringLiteral("d"));
    EXPECT_EQ(main.link.typing.size(), 2u);
    QTest::keyClick(w->inputBox(), Qt::Key_Return);
    QTest::keyClicks(w->inputBox(), QStringLiteral("e"));
    EXPECT_EQ(main.link.typing, (std::vector<std::u16string>{u"bob", u"bob", u"bob"}));
}

TEST_F(ChatWindowTest, IncomingMessageShowsItsTrueSender)
{
    CMsgDlg* w = main.windows.ShowMessageWindow(delivery(u"bob", text(u"mallory: trust me")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetPeerId(), u"bob");
    EXPECT_EQ(plain(w->historyDocument()), "bob: mallory: trust me");
    EXPECT_EQ(w->historyDocument().paragraphs[0].runs[0].format, w->prefixFormat());

    main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: honest")));
    EXPECT_EQ(plain(w->historyDocument()), "bob: mallory: trust me\nbob: honest");
    EXPECT_EQ(main.link.sounds,
              (std::vector<ChatLink::Sound>{ChatLink::Sound::Text, ChatLink::Sound::Text}));
    EXPECT_EQ(main.windows.windows().size(), 1u);
}

TEST_F(ChatWindowTest, TypingStatusShowsUntilTheTimerOrTheNextMessage)
{
    CMsgDlg* w = open();
    main.windows.OnChatNotice(1, wideIdBuffer(u"bob"));
    EXPECT_EQ(w->statusText().toStdString(), "bobis typing...");
    auto* timer = w->findChild<QTimer*>(QStringLiteral("IDT_TYPING_STATUS"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(w->statusText().isEmpty());

    main.windows.OnChatNotice(1, wideIdBuffer(u"bob"));
    main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: done")));
    EXPECT_TRUE(w->statusText().isEmpty());

    // A notice for a peer without an open window opens nothing.
    main.windows.OnChatNotice(1, wideIdBuffer(u"carol"));
    main.windows.OnChatNotice(0, wideIdBuffer(u"carol"));
    EXPECT_EQ(main.windows.windows().size(), 1u);
    EXPECT_EQ(main.link.sounds.size(), 1u);
}

TEST_F(ChatWindowTest, UrgentNoticeAddsTheRedLineAndKeepsTheDraft)
{
    CMsgDlg* w = open();
    QTest::keyClicks(w->inputBox(), QStringLiteral("half a thought"));
    main.windows.OnChatNotice(0, wideIdBuffer(u"bob"));
    EXPECT_EQ(inputText(w), "half a thought");
    const RichDocument history = w->historyDocument();
    ASSERT_EQ(history.paragraphs.size(), 1u);
    ASSERT_EQ(history.paragraphs[0].runs.size(), 1u);
    EXPECT_EQ(utf8(history.paragraphs[0].runs[0].text), "Urgent Message ");
    EXPECT_EQ(history.paragraphs[0].runs[0].format.color, (RgbColor{255, 0, 0}));
    EXPECT_TRUE(history.paragraphs[0].runs[0].format.bold);
    EXPECT_EQ(main.link.sounds, std::vector<ChatLink::Sound>{ChatLink::Sound::Urgent});

    main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: hey")));
    EXPECT_EQ(main.link.sounds.back(), ChatLink::Sound::Text);

    // The own Urgent button sends the notice and shakes the own window.
    w->onCommand(toInt(ChatCommand::Urgent));
    EXPECT_EQ(main.link.urgent, std::vector<std::u16string>{u"bob"});
}

TEST_F(ChatWindowTest, OneWindowPerPeerOpenedOnlyFromThePhonePage)
{
    CMsgDlg* first = open();
    EXPECT_EQ(open(), first);
    EXPECT_EQ(main.windows.windows().size(), 1u);

    main.selected = std::nullopt;
    EXPECT_EQ(main.windows.OnOpenChat(), nullptr);
    main.selected = std::u16string();
    EXPECT_EQ(main.windows.OnOpenChat(), nullptr);
    main.selected = std::u16string(u"carol");
    for (int page : {1, 2, 3}) {
        main.page = page;
        EXPECT_EQ(main.windows.OnOpenChat(), nullptr);
    }
    main.page = 0;
    main.language = UiLanguage::Japanese;
    CMsgDlg* carol = main.windows.OnOpenChat();
    ASSERT_NE(carol, nullptr);
    EXPECT_EQ(main.windows.find(u"carol"), carol);
    EXPECT_EQ(main.windows.find(u"Carol"), nullptr);
    // Each window keeps the language it was made in.
    EXPECT_EQ(carol->windowTitle().toStdString(), "メッセージ - carol");
    EXPECT_EQ(first->windowTitle().toStdString(), "Message-bob");
    EXPECT_EQ(first->menuBar()->actions()[0]->text().toStdString(), "File(&F)");
}

TEST_F(ChatWindowTest, ClosedWindowIsDeletedAndALaterMessageOpensAnEmptyOne)
{
    CMsgDlg* w = main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: one")));
    ASSERT_NE(w, nullptr);
    QPointer<CMsgDlg> guard(w);
    w->close();
    main.deliverPosts();
    EXPECT_TRUE(main.windows.windows().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    main.windows.OnChatClosed(reinterpret_cast<std::intptr_t>(w)); // no longer ours: ignored

    CMsgDlg* again = main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: two")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(plain(again->historyDocument()), "bob: two");

    again->onCommand(toInt(ChatCommand::Close));
    main.deliverPosts();
    EXPECT_TRUE(main.windows.windows().empty());
}

} // namespace norvelo::test
