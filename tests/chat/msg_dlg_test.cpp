// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window and the main window's side of it, offscreen, over a fake link.
#include "chat/chat_message.h"
#include "chat/rtf_chat_text.h"
#include "chat/rtf_test_print.h"
#include "chat/rtf_writer.h"
#include "chat/ui/chat_ids.h"
#include "chat/ui/chat_layout.h"
#include "chat/ui/chat_windows.h"
#include "chat/ui/color_menus.h"
#include "chat/ui/conversation_output.h"
#include "chat/ui/format_bar.h"
#include "chat/ui/msg_dlg.h"
#include "chat/ui/msg_panes.h"
#include "chat/ui/rich_text_mapping.h"
#include "controls/command_action.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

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
    // The seams read the members each time they are called, so a test can change `language`,
    // `page` or `selected` between two calls. `link` and `bus` are declared before `windows`
    // because it is constructed with them.
    MainWindowFake()
        : windows(link, bus,
                  ChatWindows::Seams{[] { return std::u16string(u"alice"); },
                                     [this] { return language; }, [this] { return page; },
                                     [this] { return selected; }})
    {
        bus.setHandler(this);
    }
    // A message the chat windows do not handle is answered with 0.
    std::intptr_t handleUiMessage(const UiMessage& m) override
    {
        return windows.handleUiMessage(m).value_or(0);
    }
    // Closing a window only posts its message. This runs what is waiting, so a test can check the
    // result at once without an event loop.
    void deliverPosts() { QCoreApplication::sendPostedEvents(); }

    FakeChatLink link;
    UiBus bus;
    ChatWindows windows;
    UiLanguage language = UiLanguage::English;
    int page = 0;
    std::optional<std::u16string> selected = std::u16string(u"bob");
};

// Each test gets a fresh main window with "bob" selected and "alice" as the own id. Messages come
// in through ShowMessageWindow() or a window's own append method, and go out into the fake link.
class ChatWindowTest : public ::testing::Test {
protected:
    // Opens the window for `main.selected`, or returns the one that peer already has. The check
    // does not stop the test, so a null result still reaches the caller.
    CMsgDlg* open()
    {
        CMsgDlg* w = main.windows.OnOpenChat();
        EXPECT_NE(w, nullptr);
        return w;
    }
    // A message from `sender` as the text channel delivers it.
    std::vector<std::uint8_t> delivery(std::u16string sender, const RichDocument& doc)
    {
        // The sender's id stands ahead of the RTF text and apart from it. That lets a test deliver
        // a text that claims to be from someone else.
        std::vector<std::uint8_t> payload = wideIdBuffer(sender);
        const auto body = widenChatText(writeRtf(doc));
        payload.insert(payload.end(), body.begin(), body.end());
        return payload;
    }
    // One paragraph with a single run, by default in Arial at 20 half points, which is 10 points.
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

// Checks the pure layout function for the four combinations of the two bars. No window is needed.
TEST(ChatLayout, PlacesThePartsByTheBars)
{
    // Rectangles are x, y, width, height. With both bars the history starts at 30 and gets 450 -
    // 20 = 430, the format bar follows at 460 with 22, and the input runs from 482 to 580, above
    // the status bar. Without the tool bar everything moves up by 30 and the input gains that
    // height, 128 instead of 98. The send button takes 40 of the width.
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
    // With the last argument true the status bar is not to be placed, even though it is switched
    // on.
    EXPECT_FALSE(chat::computeChatLayout({400, 600}, 30, true, true, true).placeStatus);
}

// Checks the real window against the same layout rules, first with both bars and then after hiding
// one after the other.
TEST_F(ChatWindowTest, WindowLaysItselfOutAndFollowsTheViewCommands)
{
    CMsgDlg* w = open();
    // A size within the limits checked below, so it is taken as given.
    w->resize(500, 600);
    // Lets the resize take effect before any geometry is read.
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
    // The buttons are compared in their order on the bar. The one at index 3, with the id 977, is
    // the urgent button whose tip is checked next.
    EXPECT_EQ(buttons, (std::vector<int>{615, 11482, 989, 977, 988}));
    EXPECT_EQ(toolBar->actions()[3]->toolTip(), QStringLiteral("Urgent Message "));

    // Taken with both bars visible. The later checks are differences from these values.
    const QRect history = w->historyPane()->geometry();
    const QRect input = w->inputBox()->geometry();
    const QSize client = w->centralWidget()->size();
    EXPECT_EQ(history.width(), client.width());
    EXPECT_EQ(input.width(), client.width() - 40);
    // QRect::bottom() is the last row inside, hence the 1. The 20 pixels below belong to the
    // status bar.
    EXPECT_EQ(input.bottom() + 1, client.height() - 20);

    // The status bar's 20 pixels go to the history. The input keeps its height and moves down.
    w->onCommand(toInt(ChatCommand::ViewStatusbar));
    EXPECT_EQ(w->historyPane()->height(), history.height() + 20);
    EXPECT_EQ(w->inputBox()->height(), input.height());
    EXPECT_FALSE(findCommandAction(w->menuBar(), 225)->isChecked());

    // With the tool bar gone as well, the history starts at 0 but does not grow again. The freed
    // height, which equals the old history.y(), goes to the input.
    w->onCommand(toInt(ChatCommand::ViewToolbar));
    EXPECT_EQ(w->historyPane()->y(), 0);
    EXPECT_EQ(w->historyPane()->height(), history.height() + 20);
    EXPECT_EQ(w->inputBox()->height(), input.height() + history.y());
}

// Tries the keys on the history, the send button and the input in turn. Escape must have no effect
// on any of them, and Return or Enter must send from the input alone.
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
    // A close would arrive as a posted message, so the queue is run before checking that the
    // window is still there.
    main.deliverPosts();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(main.windows.windows().size(), 1u);
    EXPECT_TRUE(main.link.queued.empty());

    // Shift does not turn Enter into a line break: the message goes out just the same.
    QTest::keyClick(w->inputBox(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(main.link.queued.size(), 1u);
    QTest::keyClicks(w->inputBox(), QStringLiteral("again"));
    QTest::keyClick(w->inputBox(), Qt::Key_Enter);
    ASSERT_EQ(main.link.queued.size(), 2u);
    // The body is widened RTF, so it is narrowed first and then parsed. Most tests of sent text
    // take this path.
    const auto sent = readRtf(narrowChatText(main.link.queued[1].body));
    ASSERT_TRUE(sent);
    // Enter sends before it can become a paragraph mark inside the message.
    EXPECT_EQ(plain(*sent), "alice: again");
    EXPECT_EQ(main.link.queued[1].peerId, u"bob");
}

// Takes OnSend through success, refusal, a text that is too long and an empty input. Only success
// may clear the input and add to the history.
TEST_F(ChatWindowTest, SentMessageIsEchoedAsSentAndRefusedOneKeepsTheInput)
{
    CMsgDlg* w = open();
    w->inputBox()->insertPlainText(QStringLiteral("日本語 text"));
    w->OnSend();
    ASSERT_EQ(main.link.queued.size(), 1u);
    const auto sent = readRtf(narrowChatText(main.link.queued[0].body));
    ASSERT_TRUE(sent);
    // The history must equal what the peer will read, including the "alice: " prefix and its
    // format, so the echo cannot drift from the sent text.
    EXPECT_EQ(w->historyDocument(), *sent);
    EXPECT_EQ(plain(*sent), "alice: 日本語 text");
    EXPECT_EQ(sent->paragraphs[0].runs[0].format, w->prefixFormat());
    EXPECT_TRUE(w->inputBox()->toPlainText().isEmpty());

    // The channel refuses: the input stays as typed, without a prefix, and the user is told.
    main.link.queueResult = 0;
    QTest::keyClicks(w->inputBox(), QStringLiteral("lost?"));
    // The prefix belongs to the message and not to the input, so after a refusal "lost?" must be
    // there alone, ready for another try.
    w->OnSend();
    EXPECT_EQ(inputText(w), "lost?");
    EXPECT_EQ(w->statusText().toStdString(), "The message could not be sent.");
    EXPECT_EQ(w->historyDocument(), *sent);

    // Too long for one message: not even handed to the channel.
    main.link.queueResult = 1;
    w->inputBox()->setPlainText(QString(33000, QLatin1Char('x')));
    w->OnSend();
    // Still two: the first message and the refused one, which the fake link records as well.
    EXPECT_EQ(main.link.queued.size(), 2u);
    EXPECT_EQ(w->inputBox()->toPlainText().size(), 33000);
    EXPECT_EQ(w->statusText().toStdString(), "The message is too long to send.");

    w->inputBox()->clear();
    w->OnSend(); // empty: nothing at all
    EXPECT_EQ(main.link.queued.size(), 2u);
}

// Several keys in a row make one notice. A click into the input or a sent message ends the burst,
// and the next key makes a new one.
TEST_F(ChatWindowTest, OneTypingNoticePerBurst)
{
    CMsgDlg* w = open();
    QTest::keyClicks(w->inputBox(), QStringLiteral("abc"));
    EXPECT_EQ(main.link.typing.size(), 1u);
    // The click goes to the viewport, since that is the widget that gets mouse events in a Qt text
    // edit.
    QTest::mouseClick(w->inputBox()->viewport(), Qt::LeftButton);
    QTest::keyClicks(w->inputBox(), QStringLiteral("d"));
    EXPECT_EQ(main.link.typing.size(), 2u);
    QTest::keyClick(w->inputBox(), Qt::Key_Return);
    QTest::keyClicks(w->inputBox(), QStringLiteral("e"));
    EXPECT_EQ(main.link.typing, (std::vector<std::u16string>{u"bob", u"bob", u"bob"}));
}

// The name shown comes from the payload's sender id, not from the text. A text that does not start
// with that name gets it put in front.
TEST_F(ChatWindowTest, IncomingMessageShowsItsTrueSender)
{
    CMsgDlg* w = main.windows.ShowMessageWindow(delivery(u"bob", text(u"mallory: trust me")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetPeerId(), u"bob");
    EXPECT_EQ(plain(w->historyDocument()), "bob: mallory: trust me");
    // The added name is a run of its own, in the format the window uses for prefixes.
    EXPECT_EQ(w->historyDocument().paragraphs[0].runs[0].format, w->prefixFormat());

    // This text already begins with the true sender's name, so no second "bob: " is added.
    main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: honest")));
    EXPECT_EQ(plain(w->historyDocument()), "bob: mallory: trust me\nbob: honest");
    EXPECT_EQ(main.link.sounds,
              (std::vector<ChatLink::Sound>{ChatLink::Sound::Text, ChatLink::Sound::Text}));
    EXPECT_EQ(main.windows.windows().size(), 1u);
}

// The status ends in two ways, by the timer and by the arrival of the message itself. Both are
// tried, each after a new notice.
TEST_F(ChatWindowTest, TypingStatusShowsUntilTheTimerOrTheNextMessage)
{
    CMsgDlg* w = open();
    // The kind is the same number the notices carry elsewhere: 1 for typing, 0 for urgent.
    main.windows.OnChatNotice(1, wideIdBuffer(u"bob"));
    EXPECT_EQ(w->statusText().toStdString(), "bobis typing...");
    auto* timer = w->findChild<QTimer*>(QStringLiteral("IDT_TYPING_STATUS"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    // Raises the timer's signal directly, which spares the test the five seconds.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(w->statusText().isEmpty());

    main.windows.OnChatNotice(1, wideIdBuffer(u"bob"));
    main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: done")));
    EXPECT_TRUE(w->statusText().isEmpty());

    // A notice for a peer without an open window opens nothing.
    main.windows.OnChatNotice(1, wideIdBuffer(u"carol"));
    main.windows.OnChatNotice(0, wideIdBuffer(u"carol"));
    EXPECT_EQ(main.windows.windows().size(), 1u);
    // The single sound belongs to bob's message. The urgent notice from carol made none, because
    // she has no window.
    EXPECT_EQ(main.link.sounds.size(), 1u);
}

// An urgent notice goes into the history as a line of its own with its own sound. The half-typed
// text is there to show that the input is not touched.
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

    // An ordinary message afterwards has the ordinary sound again, so the urgent one does not
    // stick.
    main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: hey")));
    EXPECT_EQ(main.link.sounds.back(), ChatLink::Sound::Text);

    // The own Urgent button sends the notice and shakes the own window.
    w->onCommand(toInt(ChatCommand::Urgent));
    EXPECT_EQ(main.link.urgent, std::vector<std::u16string>{u"bob"});
}

// A window is opened by hand only on page 0 and with a non-empty id selected. Opening again for
// the same peer returns the window that is there.
TEST_F(ChatWindowTest, OneWindowPerPeerOpenedOnlyFromThePhonePage)
{
    CMsgDlg* first = open();
    EXPECT_EQ(open(), first);
    EXPECT_EQ(main.windows.windows().size(), 1u);

    // No selection and an empty id are two different states here, and both have to be refused.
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
    // Peer ids are compared exactly, so a different case is a different peer.
    EXPECT_EQ(main.windows.find(u"Carol"), nullptr);
    // Each window keeps the language it was made in.
    EXPECT_EQ(carol->windowTitle().toStdString(), "メッセージ - carol");
    EXPECT_EQ(first->windowTitle().toStdString(), "Message-bob");
    EXPECT_EQ(first->menuBar()->actions()[0]->text().toStdString(), "File(&F)");
}

// Follows a window from closing through removal from the list to its deletion, and then checks
// that a new message starts a new window without the old history.
TEST_F(ChatWindowTest, ClosedWindowIsDeletedAndALaterMessageOpensAnEmptyOne)
{
    CMsgDlg* w = main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: one")));
    ASSERT_NE(w, nullptr);
    // Becomes null by itself when the window is deleted, so the deletion can be checked without
    // touching the freed object.
    QPointer<CMsgDlg> guard(w);
    w->close();
    main.deliverPosts();
    EXPECT_TRUE(main.windows.windows().empty());
    // No event loop is running, and then Qt leaves deferred deletes in the queue unless they are
    // asked for by type. deliverPosts() alone would not delete the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // The window is gone and only its old address is passed on. It has to be looked up in the
    // list, not dereferenced.
    main.windows.OnChatClosed(reinterpret_cast<std::intptr_t>(w)); // no longer ours: ignored

    CMsgDlg* again = main.windows.ShowMessageWindow(delivery(u"bob", text(u"bob: two")));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(plain(again->historyDocument()), "bob: two");

    // The menu command has to end in the same way as closing the window itself.
    again->onCommand(toInt(ChatCommand::Close));
    main.deliverPosts();
    EXPECT_TRUE(main.windows.windows().empty());
}

namespace {

// Decodes the i-th queued message as the peer would. at() throws if there is no such message; a
// body that cannot be read fails the test but returns an empty document, so the caller can go on.
RichDocument sentDocument(const FakeChatLink& link, std::size_t i)
{
    const auto doc = readRtf(narrowChatText(link.queued.at(i).body));
    EXPECT_TRUE(doc);
    return doc.value_or(RichDocument{});
}

// The first setPosition moves both ends and the second just the caret, which leaves `from` as the
// anchor. With equal arguments the result is a bare caret.
void select(QTextEdit* edit, int from, int to)
{
    QTextCursor c = edit->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
}

// For tests that depend on an active window, such as those that click between the panes and use
// the clipboard.
void activate(QWidget* w)
{
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
}

} // namespace

TEST_F(ChatWindowTest, InputBoxHasTheFocusWhenOpenedAndAfterSending)
{
    CMsgDlg* w = open();
    EXPECT_EQ(w->focusWidget(), w->inputBox());
    auto* send = w->findChild<QPushButton*>(QStringLiteral("ctl_918"));
    // The focus is moved away on purpose. Otherwise the last check would pass even if sending did
    // nothing about it.
    send->setFocus();
    w->inputBox()->insertPlainText(QStringLiteral("hi"));
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(main.link.queued.size(), 1u);
    EXPECT_EQ(w->focusWidget(), w->inputBox());
}

// Opens a window in each language and checks that its typing format and colour menus agree with
// what the bar shows at the start.
TEST_F(ChatWindowTest, FormattingBarInEachLanguage)
{
    const std::pair<UiLanguage, const char*> tips[] = {{UiLanguage::Japanese, "太字"},
                                                       {UiLanguage::English, "Bold"},
                                                       {UiLanguage::Chinese, "加粗"}};
    int peer = 0;
    for (const auto& [lang, bold] : tips) {
        main.language = lang;
        // A new peer each time, since a second open() for the same one would return the existing
        // window in its old language.
        main.selected = u"peer" + std::u16string(1, static_cast<char16_t>(u'0' + peer++));
        CMsgDlg* w = open();
        auto* bar = w->findChild<chat::CFormatToolBarCtrl*>(QStringLiteral("ctl_420"));
        ASSERT_EQ(bar, w->formatBar());
        EXPECT_EQ(bar->button(924)->toolTip(), QString::fromUtf8(bold));
        EXPECT_EQ(bar->geometry().height(), chat::kFormatBarHeight);
        // The base format starts with the bar's face and size, black and without effects.
        EXPECT_EQ(QString::fromStdU16String(w->baseFormat().face), bar->FontName());
        // The bar counts in points and the format in half points, so 10 on the bar is 20 here.
        EXPECT_EQ(w->baseFormat().halfPoints, 2 * bar->FontSize());
        EXPECT_EQ(w->baseFormat().color, (RgbColor{0, 0, 0}));
        EXPECT_FALSE(w->baseFormat().bold || w->baseFormat().italic || w->baseFormat().underline);
        // 700 is black and 183 is white, the first item of each menu.
        EXPECT_EQ(w->textColorMenu()->current(), 700);
        EXPECT_EQ(w->boardColorMenu()->current(), 183);
    }
}

// Italic on a selection, bold and red on the word at the caret and what is typed after it, a
// size from the list: all of it reaches the peer in the sent text.
TEST_F(ChatWindowTest, FormattingChoicesTravelInTheSentText)
{
    CMsgDlg* w = open();
    chat::CMsgEdit* in = w->inputBox();
    chat::CFormatToolBarCtrl* bar = w->formatBar();
    const CharFormat plainFormat = w->baseFormat();

    in->insertPlainText(QStringLiteral("hello world"));
    select(in, 0, 5);
    QTest::mouseClick(bar->button(925), Qt::LeftButton);
    // A caret without a selection, inside "world", which covers positions 6 to 11. The next clicks
    // have to reach the whole word.
    select(in, 8, 8);
    QTest::mouseClick(bar->button(924), Qt::LeftButton);
    // Item 704 is red.
    w->textColorMenu()->itemAction(704)->trigger();
    EXPECT_TRUE(bar->isChecked(924) && bar->isChecked(925));
    in->moveCursor(QTextCursor::End);
    QTest::keyClicks(in, QStringLiteral("!"));
    w->OnSend();

    CharFormat italic = plainFormat;
    italic.italic = true;
    // Built on the italic format, because the italic button is still down from the first step and
    // the word takes that on together with bold and red.
    CharFormat strong = italic;
    strong.bold = true;
    strong.color = RgbColor{255, 0, 0};
    const RichDocument sent = sentDocument(main.link, 0);
    ASSERT_EQ(sent.paragraphs.size(), 1u);
    // Four runs after merging. The space keeps the plain format, as it is neither in the selection
    // nor in the word, and the "!" joins "world" because it was typed in the same format.
    const std::vector<TextRun> expected = {{u"alice: ", w->prefixFormat()},
                                           {u"hello", italic},
                                           {u" ", plainFormat},
                                           {u"world!", strong}};
    EXPECT_EQ(sent.paragraphs[0].runs, expected);
    EXPECT_EQ(w->historyDocument(), sent);
    // The check marks stay as the user left them.
    EXPECT_TRUE(bar->isChecked(924) && bar->isChecked(925));

    // A size picked from the list applies to the selection.
    in->insertPlainText(QStringLiteral("big"));
    in->selectAll();
    bar->sizeCombo()->setFocus();
    // Picks the next larger size with a key, as a user would. Setting it from code would not raise
    // the signal that reformats the selection.
    QTest::keyClick(bar->sizeCombo(), Qt::Key_Down);
    const int size = bar->FontSize();
    EXPECT_EQ(2 * size, w->baseFormat().halfPoints);
    w->OnSend();
    const RichDocument big = sentDocument(main.link, 1);
    ASSERT_EQ(big.paragraphs.size(), 1u);
    // The last run is looked at because the first one is the sender's prefix.
    EXPECT_EQ(big.paragraphs[0].runs.back().text, u"big");
    EXPECT_EQ(big.paragraphs[0].runs.back().format.halfPoints, 2 * size);
}

// Moves the caret through text in two formats and expects the bar to show each. The reverse
// direction must stay quiet: following the caret may not reformat anything.
TEST_F(ChatWindowTest, FormattingBarFollowsTheCaret)
{
    CMsgDlg* w = open();
    chat::CMsgEdit* in = w->inputBox();
    chat::CFormatToolBarCtrl* bar = w->formatBar();
    ASSERT_GE(bar->fontCombo()->count(), 2);
    const CharFormat base = w->baseFormat();
    CharFormat boldRed = base;
    boldRed.bold = true;
    boldRed.color = RgbColor{255, 0, 0};
    CharFormat other = w->baseFormat();
    other.face = bar->fontCombo()->itemText(1).toStdU16String();
    // The second face must differ from the one the bar starts with, or the check of the face would
    // prove nothing.
    if (QString::fromStdU16String(other.face) == bar->FontName())
        other.face = bar->fontCombo()->itemText(0).toStdU16String();
    other.halfPoints = 40;
    // A separate cursor on the document puts the text in with given formats, without going through
    // the bar.
    QTextCursor c(in->document());
    c.insertText(QStringLiteral("bold"), chat::toQtFormat(boldRed));
    c.insertText(QStringLiteral(" other"), chat::toQtFormat(other));

    select(in, 1, 1);
    // Moves the caret from 1 to 2 with a real key press, still inside "bold", which covers 0 to 4.
    QTest::keyClick(in, Qt::Key_Right);
    EXPECT_TRUE(bar->isChecked(924));
    EXPECT_FALSE(bar->isChecked(925));
    // " other" covers 4 to 10, so the move from 8 to 9 stays inside it. Its 40 half points must
    // show as 20.
    select(in, 8, 8);
    QTest::keyClick(in, Qt::Key_Right);
    EXPECT_FALSE(bar->isChecked(924));
    EXPECT_EQ(bar->FontName(), QString::fromStdU16String(other.face));
    EXPECT_EQ(bar->FontSize(), 20);
    // Showing the caret's format changes neither the text nor the base format.
    EXPECT_EQ(w->baseFormat(), base);
    // Still the two runs that were put in. A third would mean that showing the format had changed
    // the text.
    EXPECT_EQ(chat::richDocumentFromQt(*in->document(), base).paragraphs[0].runs.size(), 2u);

    // Emptied with Backspace: the bar's face and size are the typing format again.
    in->selectAll();
    QTest::keyClick(in, Qt::Key_Backspace);
    EXPECT_TRUE(in->document()->isEmpty());
    EXPECT_EQ(in->currentCharFormat().fontFamilies().toStringList().value(0), bar->FontName());
    EXPECT_EQ(in->currentCharFormat().fontPointSize(), 20);
    // Until now the base format had kept the starting face. Once the input is empty it takes over
    // the face the bar was last showing.
    EXPECT_EQ(QString::fromStdU16String(w->baseFormat().face), bar->FontName());
}

// The colour is applied to the history pane's palette and must not appear in the sent RTF.
TEST_F(ChatWindowTest, BackgroundColourIsOnlyThisSidesView)
{
    CMsgDlg* w = open();
    w->boardColorMenu()->itemAction(188)->trigger();
    EXPECT_EQ(w->boardColorMenu()->current(), 188);
    EXPECT_EQ(w->historyPane()->palette().color(QPalette::Base), QColor(240, 255, 240));
    w->inputBox()->insertPlainText(QStringLiteral("x"));
    w->OnSend();
    ASSERT_EQ(main.link.queued.size(), 1u);
    const std::string rtf = narrowChatText(main.link.queued[0].body);
    // This is how an RTF colour table would spell the chosen 240, 255, 240.
    EXPECT_EQ(rtf.find("\\red240\\green255\\blue240"), std::string::npos) << rtf;
}

// The two panes share one Edit menu and one selection at a time. The test clicks back and forth
// between them and checks what is offered, what a command acts on and what a paste brings in.
TEST_F(ChatWindowTest, PanesMenusEditCommandsAndPlainPaste)
{
    CMsgDlg* w = open();
    activate(w);
    w->AppendIncomingMessage(widenChatText(writeRtf(text(u"hello there"))));
    chat::CMsgBoard* history = w->historyPane();
    chat::CMsgEdit* in = w->inputBox();
    // False for a missing item as well as for a disabled one, so a negative check does not prove
    // that the item exists.
    auto enabled = [](QMenu* menu, ChatCommand c) {
        QAction* a = findCommandAction(menu, toInt(c));
        return a && a->isEnabled();
    };

    // The history's menu with nothing selected offers only Select All.
    history->SetLanguage(UiLanguage::Japanese);
    // The test owns the menu that is returned. It is built again after each change, as its texts
    // and enabled items are those of the moment it was made.
    std::unique_ptr<QMenu> menu(history->buildContextMenu());
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("ｺﾋﾟｰ(&C)"));
    history->SetLanguage(UiLanguage::English);
    menu.reset(history->buildContextMenu());
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy(&C)"));
    EXPECT_FALSE(enabled(menu.get(), ChatCommand::Copy));
    EXPECT_FALSE(enabled(menu.get(), ChatCommand::Paste));
    EXPECT_TRUE(enabled(menu.get(), ChatCommand::SelectAll));

    // Clicking one pane hides the other's selection; the Edit menu follows the active pane.
    in->insertPlainText(QStringLiteral("draft"));
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(history->isActive());
    EXPECT_TRUE(in->isSelectionHidden());
    history->selectAll();
    menu.reset(history->buildContextMenu());
    EXPECT_TRUE(enabled(menu.get(), ChatCommand::Copy));
    QMenu* edit = w->menuBar()->actions()[1]->menu();
    // The items are brought up to date when the menu is about to open. The signal is raised by
    // hand because the menu is never shown here.
    Q_EMIT edit->aboutToShow();
    // With the history active, Cut and Paste stay off even though text is selected; only Copy has
    // something to do.
    EXPECT_FALSE(enabled(edit, ChatCommand::Cut));
    EXPECT_TRUE(enabled(edit, ChatCommand::Copy));
    EXPECT_FALSE(enabled(edit, ChatCommand::Paste));
    w->onCommand(toInt(ChatCommand::Copy));
    // The name is part of the history, so it is copied as well. The sender's text was just "hello
    // there".
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("bob: hello there"));

    QTest::mouseClick(in->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(in->isActive());
    EXPECT_FALSE(history->isActive());
    EXPECT_TRUE(history->isSelectionHidden());
    EXPECT_FALSE(in->isSelectionHidden());
    Q_EMIT edit->aboutToShow();
    EXPECT_FALSE(enabled(edit, ChatCommand::Cut)); // the click left no selection
    EXPECT_TRUE(enabled(edit, ChatCommand::Paste));
    EXPECT_TRUE(enabled(edit, ChatCommand::SelectAll));

    // Formatted text is pasted as plain text in the typing format.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<b><i>pasted</i></b>"));
    mime->setText(QStringLiteral("pasted"));
    QApplication::clipboard()->setMimeData(mime);
    in->clear();
    w->onCommand(toInt(ChatCommand::Paste));
    EXPECT_EQ(in->toPlainText(), QStringLiteral("pasted"));
    const RichDocument pasted = chat::richDocumentFromQt(*in->document(), w->baseFormat());
    ASSERT_EQ(pasted.paragraphs.size(), 1u);
    EXPECT_FALSE(pasted.paragraphs[0].runs[0].format.bold);
    EXPECT_FALSE(pasted.paragraphs[0].runs[0].format.italic);

    // Removes "pas", the first three characters, and leaves the rest.
    select(in, 0, 3);
    w->onCommand(toInt(ChatCommand::Delete));
    EXPECT_EQ(in->toPlainText(), QStringLiteral("ted"));
}

// Hiding and showing the pane again keeps a selection where it was. Without one, the caret goes to
// the end, so the newest message is in view.
TEST_F(ChatWindowTest, HiddenHistoryKeepsItsSelectionOrShowsItsEnd)
{
    CMsgDlg* w = open();
    for (const char16_t* line : {u"one", u"two", u"three"})
        w->AppendIncomingMessage(widenChatText(writeRtf(text(line))));
    chat::CMsgBoard* history = w->historyPane();
    select(history, 2, 6);
    history->hide();
    history->show();
    EXPECT_EQ(history->textCursor().selectionStart(), 2);
    EXPECT_EQ(history->textCursor().selectionEnd(), 6);

    select(history, 1, 1);
    history->hide();
    history->show();
    EXPECT_FALSE(history->textCursor().hasSelection());
    // characterCount() includes the closing paragraph separator, so the last place for a caret is
    // one less.
    EXPECT_EQ(history->textCursor().position(), history->document()->characterCount() - 1);
}

// The saved file must read back equal to the history on screen, with sent, received and urgent
// lines. The background colour is chosen first, to show that it stays out of the file.
TEST_F(ChatWindowTest, SavedConversationReadsBackAsShown)
{
    CMsgDlg* w = open();
    w->inputBox()->insertPlainText(QStringLiteral("hi bob"));
    w->OnSend();
    w->AppendIncomingMessage(widenChatText(writeRtf(text(u"こんにちは"))));
    w->OnUrgentMessage();
    w->boardColorMenu()->itemAction(192)->trigger();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talk.rtf"));
    ASSERT_TRUE(w->SaveConversation(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto back = readRtf(std::string_view(bytes.constData(), bytes.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, w->historyDocument());
    // The sent line, the received one and the urgent line.
    EXPECT_EQ(back->paragraphs.size(), 3u);
    EXPECT_FALSE(bytes.contains("\\red255\\green230\\blue230"));

    const QString bad = dir.filePath(QStringLiteral("missing/folder/talk.rtf"));
    // The box is still visible after the call has come back, so the failure is reported without
    // waiting for the user. The text has to name the path that failed.
    EXPECT_FALSE(w->SaveConversation(bad));
    auto* box = w->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(bad));
}

// Prints through the window itself: nothing for an empty history, then all of it, then a few
// selected characters. The range is taken from the printer that is passed in.
TEST_F(ChatWindowTest, PrintsTheHistoryOrItsSelection)
{
    CMsgDlg* w = open();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Makes a new printer for each job, all writing to the same file. The temporary lives until
    // the end of the calling statement, long enough for PrintHistory().
    auto printer = [&](QPrinter::PrintRange range) {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(dir.filePath(QStringLiteral("print.pdf")));
        p->setPrintRange(range);
        return p;
    };
    EXPECT_EQ(w->PrintHistory(*printer(QPrinter::AllPages)).pagesPrinted, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("print.pdf"))));

    // Enough one-line messages to need more than one page.
    for (int i = 0; i < 120; ++i)
        w->AppendIncomingMessage(
            widenChatText(writeRtf(text(u"message " + std::u16string(1, u'a' + i % 26)))));
    const chat::PrintResult all = w->PrintHistory(*printer(QPrinter::AllPages));
    EXPECT_GE(all.pagesPrinted, 2);
    EXPECT_EQ(all.pagesPrinted, all.pagesLaidOut);

    // The fourth paragraph, of which four characters are selected. They must fit on a single page.
    const QTextBlock block = w->historyPane()->document()->findBlockByNumber(3);
    select(w->historyPane(), block.position(), block.position() + 4);
    const int before = w->historyPane()->textCursor().selectionEnd();
    EXPECT_EQ(w->PrintHistory(*printer(QPrinter::Selection)).pagesPrinted, 1);
    // Printing a selection must leave it as the user made it.
    EXPECT_EQ(w->historyPane()->textCursor().selectionEnd(), before);
}

} // namespace norvelo::test
