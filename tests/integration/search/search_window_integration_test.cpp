// SPDX-License-Identifier: GPL-3.0-or-later
// The search window on the main window of a running client, against a development server with
// 250 sample users: the tool bar opens it, a search and More fill its list, and a result is
// called or added as a friend.
#include "client/client.h"
#include "controls/control_ids.h"
#include "controls/standard_bar_ctrl.h"
#include "devserver/devserver_harness.h"
#include "engine/user_id.h"
#include "friends/ui/friend_search.h"
#include "friends/ui/friend_search_list.h"
#include "friends/ui/search_feature.h"
#include "friends/ui/search_ids.h"
#include "platform/qt/qt_reactor.h"
#include "shell/norvelo_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace norvelo::test {
namespace {

namespace ds = devserver::testing;

// Stands in for the call controls: keeps the ids the main window was asked to call.
class CallRecorder final : public MainWindowFeature {
public:
    std::vector<UiMsg> handledMessages() const override { return {UiMsg::WM_CALL_USER}; }
    std::intptr_t handleUiMessage(const UiMessage& m) override
    {
        // Only a wParam of 1 is recorded; any other value gets the same answer of 1 but leaves no
        // trace in called.
        if (m.wParam == 1)
            called.push_back(DecodeCallUserId(m.payload));
        return 1;
    }
    std::vector<std::u16string> called;
};

// The members are declared in the order they are needed: server, reactor, bus and clock come
// before the client and the dialog built from them, so they are also destroyed after them.
struct SearchWindowIntegrationTest : ::testing::Test {
    static devserver::DevServerConfig withSamples()
    {
        devserver::DevServerConfig c = ds::TestConfig();
        c.sampleAccounts = 250;
        return c;
    }

    ds::ServerRunner server{withSamples()};
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<SearchFeature> search;
    CallRecorder calls;

    void SetUp() override
    {
        {
            // The account is made over a connection of its own, before the client exists. Waiting
            // for the reply matters, because the login further down needs the account to be there.
            ds::TestConnection maker(server.tcp());
            CreateAccountRequest me = ds::AccountRequest("seeker", "pw");
            maker.send(me);
            ASSERT_TRUE(maker.waitFor(ServerCommand::CmdCreateAccountReply));
        }
        ClientOptions options;
        options.config.servers.commandLink = server.tcp();
        options.config.servers.primaryUdp = server.udpFirst();
        options.config.servers.secondaryUdp = server.udpSecond();
        options.config.nPort = 0;
        options.dataFolder = data.path().toStdString();
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        search = std::make_unique<SearchFeature>(*dlg, *client);
        ASSERT_TRUE(dlg->registerFeature(*search));
        // With the recorder registered for WM_CALL_USER, a call made from the result list ends in
        // calls.called.
        ASSERT_TRUE(dlg->registerFeature(calls));
        dlg->setTrayAvailable(true);
        dlg->OnInitDialog();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        // qWaitFor keeps Qt's event loop turning while it waits, up to 10000 milliseconds, so the
        // client and its windows go on working on this thread.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return client->engine().serverLinkState() == ServerLinkState::ServerUp; },
            10000));
        client->serverLink().SetLoginUserId(u"seeker");
        client->serverLink().SendLogin(u"seeker", u"pw");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return client->engine().serverLinkState() == ServerLinkState::ServerLoggedIn; },
            10000));
    }
    void TearDown() override
    {
        // The dialog lets go of its features before the search feature is destroyed, and the
        // search feature, built from the dialog and the client, goes before both of them.
        dlg->ShutdownApplication();
        dlg->clearFeatures();
        search.reset();
        dlg.reset();
        client.reset();
    }

    CFriendSearch& window() { return search->searchWindow(); }
    template <typename W> W* child(int id)
    {
        // Controls are found by object name, "ctl_" and the number, and by widget type; a wrong
        // type gives null just as a wrong number does.
        return window().findChild<W*>(QStringLiteral("ctl_%1").arg(id));
    }
    // Counts the results that arrived, not the rows shown: it reaches 250 while the list keeps
    // 100.
    std::size_t received() { return client->serverLink().searchResults().snapshot().received; }
    // A row without an id gives the fallback text instead of throwing, so the waits below can poll
    // before the list is filled.
    std::u16string rowId(int row) { return window().resultList()->model().idAt(row).value_or(u""); }
    bool isFriend(const char* id)
    {
        // The record is read only while the lock is held, and just the bool leaves this function.
        // A record that exists without IsFriend being 1 does not count.
        EngineLockGuard guard(client->engine().lock());
        const FriendRecord* f = client->engine().friends().find(MakeUserId(id));
        return f && f->IsFriend == 1;
    }
};

TEST_F(SearchWindowIntegrationTest, FindsPagesThroughCallsAndAddsFromTheWindow)
{
    // The window title is compared in English below, so the language is set first.
    dlg->switchLanguage(UiLanguage::English);
    dlg->toolBarCtrl()->button(toInt(CommandId::Search))->trigger();
    ASSERT_TRUE(window().isVisible());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Search"));

    child<QLineEdit>(search_ctl::kUserId)->setText(QStringLiteral("sample"));
    QTest::mouseClick(child<QPushButton>(search_ctl::kSearch), Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window().resultList()->model().rowCount() == 100; }, 10000));
    EXPECT_EQ(rowId(0), u"sample0001");
    EXPECT_TRUE(child<QPushButton>(search_ctl::kMore)->isEnabled());

    // More to the end: 150 further results in pages of 9, the last one of 6.
    for (std::size_t expected = 109; expected <= 250;
         expected = std::min<std::size_t>(expected + 9, 250)) {
        QTest::mouseClick(child<QPushButton>(search_ctl::kMore), Qt::LeftButton);
        // The exact count makes each page arrive before the next click: 109, 118 and so on to 244
        // after sixteen pages, then 250.
        ASSERT_TRUE(QTest::qWaitFor([&] { return received() == expected; }, 10000)) << expected;
        // The step is capped at 250, so the loop's own condition would stay true for good without
        // this break.
        if (expected == 250)
            break;
    }
    // The list shows what the last page left: the ring's oldest records gave way to the newest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowId(49) == u"sample0250"; }, 10000));
    // Result n lies in row (n - 1) % 100: 250 in row 49, 201 in row 0. Rows 50 to 99 still hold
    // 151 to 200 from before the ring wrapped.
    EXPECT_EQ(rowId(0), u"sample0201");
    EXPECT_EQ(rowId(50), u"sample0151");

    CFriendSearchList* list = window().resultList();
    list->setFocus();
    list->selectRow(3);
    list->OnCall();
    // Row 3 is 201 + 3, so sample0204. There is no wait here: the call has to reach the recorder
    // before OnCall returns.
    EXPECT_EQ(calls.called, std::vector<std::u16string>{u"sample0204"});

    list->OnAddFriend();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isFriend("sample0204"); }, 10000));

    // The own id is found like anyone else's but cannot be added.
    child<QLineEdit>(search_ctl::kUserId)->setText(QStringLiteral("seeker"));
    QTest::mouseClick(child<QPushButton>(search_ctl::kSearch), Qt::LeftButton);
    // Waiting for the new id in row 0 keeps the selection from landing on a row of the previous
    // search.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowId(0) == u"seeker"; }, 10000));
    list->selectRow(0);
    list->OnAddFriend();
    // A refused add gives nothing to wait for. A second add that does succeed marks the time by
    // which the own id would have shown up as a friend.
    child<QLineEdit>(search_ctl::kUserId)->setText(QStringLiteral("sample0007"));
    QTest::mouseClick(child<QPushButton>(search_ctl::kSearch), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowId(0) == u"sample0007"; }, 10000));
    list->selectRow(0);
    list->OnAddFriend();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isFriend("sample0007"); }, 10000));
    EXPECT_FALSE(isFriend("seeker"));
}

} // namespace
} // namespace norvelo::test
