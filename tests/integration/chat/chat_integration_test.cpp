// SPDX-License-Identifier: GPL-3.0-or-later
// Two clients and a development server in this process, on loopback: each client an engine with
// its command link, NAT test, link machines and reliable messages, its threads in real time,
// and its chat windows offscreen on this thread. The two are friends of each other and chat.
#include "chat/engine_chat_link.h"
#include "chat/rtf_test_print.h"
#include "chat/ui/chat_windows.h"
#include "chat/ui/msg_dlg.h"
#include "chat/ui/msg_panes.h"
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "support/feature_window_sink.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace norvelo::test {

namespace {

namespace ds = devserver::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool isChatMessage(UiMsg msg)
{
    return msg == UiMsg::WM_TEXT_MESSAGE_ARRIVED || msg == UiMsg::WM_CHAT_NOTICE_ARRIVED ||
           msg == UiMsg::WM_OPEN_CHAT || msg == UiMsg::WM_CHAT_CLOSED;
}

// The main window as far as the chat goes: the chat's messages reach the chat windows on this
// thread.
class MainWindow final : public FeatureWindowSink {
public:
    MainWindow()
        : FeatureWindowSink(isChatMessage)
    {}
    // The chat windows come once the engine behind the link exists.
    void attach(ChatLink& link, std::u16string ownId)
    {
        windows = std::make_unique<ChatWindows>(
            link, *this,
            ChatWindows::Seams{[ownId] { return ownId; }, [] { return UiLanguage::English; },
                               [] { return 0; }, [this] { return selected; }});
    }
    std::intptr_t handleUiMessage(const UiMessage& m) override
    {
        return windows ? windows->handleUiMessage(m).value_or(0) : 0;
    }

    std::unique_ptr<ChatWindows> windows;
    std::optional<std::u16string> selected;
};

class Client {
public:
    Client(const ServerAddresses& servers, const std::string& dir, const std::string& id)
        : id(id)
        , wideId(id.begin(), id.end())
        , m_client(setup(servers, dir, id))
        , engine(&m_client.engine())
        , chatLink(*engine)
    {
        main.attach(chatLink, wideId);
        chatLink.install();
    }
    ~Client()
    {
        main.bus.close(); // lets go of an engine thread waiting for a window
        m_client.stop();  // before the chat link its receive cases point at
    }

    void logIn()
    {
        ASSERT_NO_FATAL_FAILURE(m_client.start());
        m_client.onLoop([&] {
            m_client.link().SetLoginUserId(wideId);
            m_client.link().SendLogin(wideId, u"pw");
        });
        ASSERT_TRUE(pumpUntil(
            [&] { return engine->serverLinkState() == ServerLinkState::ServerLoggedIn; }, 10s));
    }
    void befriend(const std::string& other) { m_client.befriend(other); }
    bool linkedTo(const std::string& other) { return m_client.linkedTo(other); }
    CMsgDlg* chatWith(const std::string& other) const
    {
        return main.windows->find(std::u16string(other.begin(), other.end()));
    }

    const std::string id;
    const std::u16string wideId;
    MainWindow main;

private:
    TestClient::Setup setup(const ServerAddresses& servers, const std::string& dir,
                            const std::string& who)
    {
        TestClient::Setup s;
        s.servers = servers;
        s.id = who;
        s.dataFolder = dir + "/" + who;
        std::filesystem::create_directories(s.dataFolder);
        s.ui = &main;
        return s;
    }

    TestClient m_client;

public:
    Engine* engine;
    EngineChatLink chatLink;
};

} // namespace

class ChatIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreateAccounts(server, {"alice", "bob"}, "pw"));
        ASSERT_FALSE(folder.path().empty());
        dir = folder.path();
        alice = std::make_unique<Client>(AddressesOf(server), dir, "alice");
        bob = std::make_unique<Client>(AddressesOf(server), dir, "bob");
        alice->befriend("bob");
        bob->befriend("alice");
        alice->logIn();
        bob->logIn();
        ASSERT_TRUE(
            pumpUntil([&] { return alice->linkedTo("bob") && bob->linkedTo("alice"); }, 60s));
    }
    void TearDown() override
    {
        alice.reset();
        bob.reset();
    }

    ds::ServerRunner server;
    TempFolder folder{"chat"};
    std::string dir;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;
};

TEST_F(ChatIntegrationTest, MessagesAndNoticesReachThePeersWindow)
{
    alice->main.selected = std::u16string(u"bob");
    CMsgDlg* toBob = alice->main.windows->OnOpenChat();
    ASSERT_NE(toBob, nullptr);

    // A formatted message with Japanese and Chinese text, over two paragraphs.
    QTextCursor cursor(toBob->inputBox()->document());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(0, 128, 0));
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setFontUnderline(true);
    italic.setFontPointSize(14);
    cursor.insertText(QStringLiteral("こんにちは、"), bold);
    cursor.insertText(QStringLiteral("世界 and 你好"), italic);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("第二段 ¥€"), bold);
    toBob->OnSend();
    ASSERT_TRUE(toBob->inputBox()->toPlainText().isEmpty()) << "the message was refused";

    ASSERT_TRUE(pumpUntil([&] { return bob->chatWith("alice") != nullptr; }, 20s));
    CMsgDlg* toAlice = bob->chatWith("alice");
    ASSERT_TRUE(pumpUntil([&] { return !toAlice->historyDocument().paragraphs.empty(); }, 5s));
    EXPECT_EQ(toAlice->historyDocument(), toBob->historyDocument());
    EXPECT_EQ(utf8(plainText(toAlice->historyDocument())),
              "alice: こんにちは、世界 and 你好\n第二段 ¥€");

    // Alice types: Bob sees it for five seconds after the last notice.
    QTest::keyClicks(toBob->inputBox(), QStringLiteral("x"));
    ASSERT_TRUE(pumpUntil([&] { return !toAlice->statusText().isEmpty(); }, 5s));
    const auto shown = Clock::now();
    EXPECT_EQ(toAlice->statusText().toStdString(), "aliceis typing...");
    ASSERT_TRUE(pumpUntil([&] { return toAlice->statusText().isEmpty(); }, 10s));
    EXPECT_GE(Clock::now() - shown, 4500ms);

    // Alice buzzes: Bob's history gets the red line, and his own draft stays.
    toAlice->inputBox()->insertPlainText(QStringLiteral("draft"));
    toBob->onCommand(977);
    const auto redLine = [&] {
        const RichDocument h = toAlice->historyDocument();
        if (h.paragraphs.size() < 3 || h.paragraphs.back().runs.empty())
            return false;
        const TextRun& run = h.paragraphs.back().runs.front();
        return run.text == u"Urgent Message " && run.format.color == RgbColor{255, 0, 0} &&
               run.format.bold;
    };
    EXPECT_TRUE(pumpUntil(redLine, 5s));
    EXPECT_EQ(toAlice->inputBox()->toPlainText().toStdString(), "draft");
}

} // namespace norvelo::test
