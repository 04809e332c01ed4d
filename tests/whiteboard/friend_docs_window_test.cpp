// SPDX-License-Identifier: GPL-3.0-or-later
// The friends' documents pane on the whiteboard page of a main window over a real client.
#include "client/client.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hover_buttons.h"
#include "engine/server_addresses.h"
#include "engine/user_id.h"
#include "platform/qt/qt_reactor.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"
#include "support/main_window_setup.h"
#include "transfer/ui/doc_fetch_dlg.h"
#include "whiteboard/ui/friend_docs_controller.h"
#include "whiteboard/ui/whiteboard_feature.h"
#include "whiteboard/whiteboard_document.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// Runs the friends' documents pane inside a real main window with a real client whose server is
// closed. SetUp builds the client, then the window on it, then the whiteboard feature on both, and
// waits until the engine has a local user. The tests then plant a friend in the engine, work the
// page's buttons and the feature's controller, and check rows, files and fetch state. Engine data
// is shared with the running client, so it is touched under the engine lock. TearDown takes
// everything apart with the client last.
struct FriendDocsWindow : ::testing::Test {
    QTemporaryDir data;
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<WhiteboardFeature> feature;

    void SetUp() override
    {
        ClientOptions options = test::ClosedServerClientOptions(data.path().toStdString());
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        feature = std::make_unique<WhiteboardFeature>(*dlg, *client, data.path().toStdString());
        // The feature is registered before the window opens, and the window must be open before
        // the whiteboard tab is chosen.
        ASSERT_TRUE(dlg->registerFeature(*feature));
        ASSERT_TRUE(OpenMainWindow(*dlg, {900, 700}));
        dlg->SwitchMainTab(CNorveloDlg::PageWhiteboard);
        // The local user appears some time after the start, so events are processed for up to ten
        // seconds. The guard lives inside the lambda, which frees the lock between polls while the
        // event loop runs.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                EngineLockGuard guard(client->engine().lock());
                return client->engine().localUser() != nullptr;
            },
            10000));
    }
    void TearDown() override
    {
        // Fetch windows are top-level windows of their own, so they are closed separately and
        // before the main window. topLevelWidgets() returns a list by value, so closing a window
        // does not disturb the loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<CWbFileListRecvDlg*>(w))
                w->close();
        CloseMainWindow(*dlg);
        // The window goes before the feature registered with it, and the client last, because both
        // were built with references to it.
        dlg.reset();
        feature.reset();
        client.reset();
    }

    // Ann, a friend with a link up, who publishes "plan" (open, 2 pages) and "other"
    // (protected, 1 page); a copy of "plan" is kept here.
    fs::path setUpAnn()
    {
        {
            // The inner braces end the lock before the file work below.
            EngineLockGuard guard(client->engine().lock());
            client->engine().friends().AddFriendRecord(MakeUserId("ann"), {});
            // The record was added one line above under the same lock, so find is dereferenced
            // without a check.
            FriendRecord& f = *client->engine().friends().find(MakeUserId("ann"));
            f.UserNumber = 77;
            f.IsFriend = 1;
            f.Presence = 1;
            f.LinkStateA = PeerLinkStateA::LinkADirect;
            f.DocListIn.Published = {0x02, 0x00, 0x01, 0x02, 0x00, 0x08, 0x00, 'p',
                                     0,    'l',  0,    'a',  0,    'n',  0,    0x00,
                                     0x00, 0x00, 0x01, 0x00, 0x0a, 0x00, 'o',  0,
                                     't',  0,    'h',  0,    'e',  0,    'r',  0};
            // Set under the same lock as the bytes, so a reader holding the lock never sees one
            // without the other.
            f.DocListIn.HasPublished = true;
        }
        // The title is all that is set. The row for this copy later has state 3, so a header left
        // at its defaults counts as open.
        DocumentHeader h;
        h.title = u"plan";
        const auto bytes = EncodeWhiteboardDocument(
            h, std::vector<std::vector<std::uint8_t>>(2, std::vector<std::uint8_t>(700, 9)));
        // Copies lie in a folder named after the friend's id, below the data folder.
        const fs::path folder = data.path().toStdString() + "/WbFRDir/ann";
        fs::create_directories(folder);
        const fs::path copy = folder / "wbfr0.ffr";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the pane lists it.
        std::ofstream(copy, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()),
                   static_cast<std::streamsize>(bytes->size()));
        return copy;
    }
    FriendDocumentsPane* pane() { return feature->friendDocs().pane(); }
    WhiteboardPage* page() { return dlg->whiteboardPage(); }
};

TEST_F(FriendDocsWindow, AFriendsCopiesAndPublishedDocumentsAreListedOpenedAndDeleted)
{
    const fs::path copy = setUpAnn();
    page()->friendDocsToggle->click();
    ASSERT_TRUE(pane()->isVisible());
    // The friends' list fills while events are processed, so the row is waited for and not
    // expected at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->friends()->model().rowCount() == 1; }, 5000));
    pane()->friends()->selectId(u"ann");
    // A reference to the model's own rows: after the deletion below, the same name shows the new
    // contents.
    const auto& rows = pane()->files()->model().rows();
    // One copy and two published titles make two rows, because "plan" is in both sources and is
    // shown once.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, u"plan");
    // A copy kept here adds 2 to the open flag: the open "plan" has 1 + 2 = 3, the protected
    // "other" without a copy has 0.
    EXPECT_EQ(rows[0].state, 3u);
    EXPECT_EQ(rows[1].title, u"other");
    EXPECT_EQ(rows[1].state, 0u);
    // No document is selected yet.
    EXPECT_FALSE(page()->loadButton->isEnabled());

    pane()->files()->selectRow(1);
    EXPECT_FALSE(page()->loadButton->isEnabled()) << "only a copy kept here opens";
    pane()->files()->selectRow(0);
    EXPECT_TRUE(page()->loadButton->isEnabled());
    // The page's delete button stays off even for a copy that can be opened; the deletion below
    // goes through the controller.
    EXPECT_FALSE(page()->deleteButton->isEnabled());
    page()->loadButton->click();
    // One tab for each of the two pages in the copy.
    EXPECT_EQ(page()->pageTabs->count(), 2);
    // Leaves a picture of the pane in the temporary folder; nothing is checked on it, not even
    // whether it was saved.
    pane()->grab().save(QString::fromStdString(
        (fs::temp_directory_path() / "norvelo_friend_docs_pane.png").string()));

    feature->friendDocs().deleteSelectedCopy();
    EXPECT_FALSE(fs::exists(copy));
    ASSERT_EQ(rows.size(), 2u) << "the published document takes the copy's place";
    // The state falls from 3 to 1: still open, but no copy any more, so the path is empty too.
    EXPECT_EQ(rows[0].state, 1u);
    EXPECT_TRUE(rows[0].path.empty());

    // The own documents' toggle takes the pane's place.
    page()->myDocsToggle->click();
    EXPECT_FALSE(pane()->isVisible());
}

TEST_F(FriendDocsWindow, ReceiveOpensTheFetchWindowWhichTakesOnlyAValidPassword)
{
    setUpAnn();
    page()->friendDocsToggle->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane()->friends()->model().rowCount() == 1; }, 5000));
    pane()->friends()->selectId(u"ann");
    // Row 1 is "other", protected and without a copy here.
    pane()->files()->selectRow(1);
    feature->friendDocs().receiveSelected();
    CWbFileListRecvDlg* w = feature->friendDocs().fetchWindow(u"ann");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    // The request stays at the asking stage, as no real friend answers it.
    EXPECT_EQ(client->documentFetch().fetchState(u"ann"), DocFetchState::Ask);
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("ctl_1149"));
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->isEnabled()) << "until the owner asks for a password";
    // Sets by hand the status that an owner's request for a password would bring.
    w->ShowStatus(FetchStatus::PasswordWanted);
    EXPECT_TRUE(edit->isEnabled());
    // Three different reasons to refuse: a capital letter, a space, and 16 characters where 15 is
    // the limit. Text set from code passes the same check as typed text.
    for (const char* bad : {"Abc", "a b", "0123456789abcdef"}) {
        edit->setText(QString::fromUtf8(bad));
        EXPECT_TRUE(edit->text().isEmpty()) << bad;
    }
    edit->setText(QStringLiteral("abc1"));
    EXPECT_EQ(edit->text(), QStringLiteral("abc1"));
    // A language switch of the main window reaches the open window; what is typed stays.
    dlg->switchLanguage(UiLanguage::English);
    // The open window words its status anew in the new language, with the friend's id still in it.
    EXPECT_EQ(w->statusText(), FetchStatusText(FetchStatus::PasswordWanted, QStringLiteral("ann"),
                                               UiLanguage::English));
    EXPECT_EQ(edit->text(), QStringLiteral("abc1"));

    // Closing by this button ends the fetch, and the controller no longer finds a window for the
    // friend. Neither w nor edit is used after the click.
    w->findChild<QPushButton*>(QStringLiteral("ctl_2"))->click();
    EXPECT_EQ(client->documentFetch().fetchState(u"ann"), DocFetchState::SendDone);
    EXPECT_FALSE(feature->friendDocs().fetchWindow(u"ann"));
}

TEST(FetchWindowTexts, TheFriendsIdStandsFirstExceptInEnglish)
{
    EXPECT_EQ(FetchStatusText(FetchStatus::Receiving, QStringLiteral("ann"), UiLanguage::English),
              QStringLiteral("Receiving of file from ann"));
    EXPECT_EQ(FetchStatusText(FetchStatus::Received, QStringLiteral("ann"), UiLanguage::Japanese),
              QString::fromUtf8("annさんからファイル受信完了"));
    // The Chinese refusal does not contain the id at all.
    EXPECT_EQ(
        FetchStatusText(FetchStatus::PasswordRefused, QStringLiteral("ann"), UiLanguage::Chinese),
        QString::fromUtf8("通行号错. 重复密码"));
}

} // namespace

} // namespace norvelo::test
