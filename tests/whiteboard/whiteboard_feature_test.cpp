// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/client.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hover_buttons.h"
#include "engine/engine.h"
#include "engine/server_addresses.h"
#include "platform/qt/qt_reactor.h"
#include "shell/main_pages.h"
#include "shell/norvelo_dlg.h"
#include "shell/ui_bus.h"
#include "support/main_window_setup.h"
#include "whiteboard/dib_image.h"
#include "whiteboard/ui/my_file_list.h"
#include "whiteboard/ui/paint_static.h"
#include "whiteboard/ui/paint_tool_bar.h"
#include "whiteboard/ui/whiteboard_feature.h"
#include "whiteboard/whiteboard_action.h"
#include "whiteboard/whiteboard_document.h"

#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvelo::test {

namespace {

// The main window over a real client whose server is a closed loopback port, with the
// whiteboard registered on it.
struct WhiteboardWindow : ::testing::Test {
    // Members are destroyed in reverse order, so this folder is removed last, after the window and
    // the client that were given its path.
    QTemporaryDir data;
    // The client keeps working with the reactor, the bus and the clock it is built from, so all
    // three stand before the pointers and outlive them.
    QtReactor reactor;
    UiBus bus;
    SystemClock clock;
    std::unique_ptr<Client> client;
    std::unique_ptr<CNorveloDlg> dlg;
    std::unique_ptr<WhiteboardFeature> feature;

    // Builds from the bottom up: the client, the window over it, then the feature over both. The
    // feature is registered before the window opens, and the whiteboard tab is selected last. A
    // failed ASSERT here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        ClientOptions options = ClosedServerClientOptions(data.path().toStdString());
        client = std::make_unique<Client>(std::move(options), reactor, bus, clock);
        dlg = std::make_unique<CNorveloDlg>(*client, bus, clock);
        feature = std::make_unique<WhiteboardFeature>(*dlg, *client, data.path().toStdString());
        ASSERT_TRUE(dlg->registerFeature(*feature));
        ASSERT_TRUE(OpenMainWindow(*dlg, {900, 700}));
        dlg->SwitchMainTab(CNorveloDlg::PageWhiteboard);
    }
    void TearDown() override
    {
        // The window goes before the feature it was given by registerFeature(), and the client
        // goes last because both were built over it.
        CloseMainWindow(*dlg);
        dlg.reset();
        feature.reset();
        client.reset();
    }
    // Finds the canvas by its object name on each call and returns null if the window has no such
    // child.
    CPaintStatic* canvas() { return dlg->findChild<CPaintStatic*>(QStringLiteral("ctl_908")); }
    // Puts the engine's own user in or out of a call without a partner. A failed ASSERT leaves
    // only this helper, so the calling test would carry on.
    void setTalking(bool talking)
    {
        // The own record is made when the first paint starts the network.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The guard lives inside the predicate, so the engine lock is free while qWaitFor
                // runs the event loop between two polls.
                EngineLockGuard guard(client->engine().lock());
                return client->engine().localUser() != nullptr;
            },
            10000));
        // The wait has released its lock, so the write takes it again.
        EngineLockGuard guard(client->engine().lock());
        client->engine().localUser()->CallState =
            talking ? CallState::CallTalking : CallState::CallIdle;
    }
};

TEST_F(WhiteboardWindow, ThePageShowsTheCanvasAndTheToolsAndTheUserDraws)
{
    CPaintStatic* board = canvas();
    ASSERT_TRUE(board);
    ASSERT_TRUE(board->isVisible());
    auto* tools = dlg->findChild<CPaintToolBarCtrl*>(QStringLiteral("ctl_422"));
    ASSERT_TRUE(tools);
    EXPECT_TRUE(tools->isVisible());
    WhiteboardPage* page = dlg->whiteboardPage();
    EXPECT_FALSE(page->clearButton->isEnabled());
    // QRect::right() is x + width - 1, so a tool bar that touches the canvas still passes.
    EXPECT_LE(tools->geometry().right(), board->geometry().left());

    // Command 209 is the line tool. The press, move and release go to the viewport, because that
    // is the widget of a scroll area that receives the mouse.
    tools->button(209)->click();
    QWidget* view = board->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(view, QPoint(120, 90));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(120, 90));
    // One finished drag is one own stroke, and that alone enables both Clear and the undo button,
    // 215.
    EXPECT_EQ(board->board().currentPage().OwnCount(), 1);
    EXPECT_TRUE(page->clearButton->isEnabled());
    EXPECT_TRUE(tools->button(215)->isEnabled());
    dlg->grab().save(QStringLiteral("/tmp/norvelo_whiteboard_page.png"));

    // Clear empties the own strokes and then has nothing left to act on, so it switches itself and
    // undo off again.
    page->clearButton->click();
    EXPECT_EQ(board->board().currentPage().OwnCount(), 0);
    EXPECT_FALSE(page->clearButton->isEnabled());
    EXPECT_FALSE(tools->button(215)->isEnabled());
}

TEST_F(WhiteboardWindow, ThePartnersActionsDrawOnlyDuringACall)
{
    // The leading 1 is the stroke kind. It is encoded as the partner's side would send it and
    // handed to the window as a bus message.
    WhiteboardAction stroke{1, 0, 0, 206, 0, 1, {{5, 5}, {50, 60}}};
    const UiMessage arrived{UiMsg::WM_BOARD_ACTION_ARRIVED, 0, 0, EncodeWhiteboardAction(stroke)};
    dlg->handleUiMessage(arrived);
    // Without a call the message is dropped, not kept for later: after the second delivery below
    // the list holds one stroke, not two.
    EXPECT_TRUE(canvas()->board().currentPage().PeerStrokes.empty());
    setTalking(true);
    dlg->handleUiMessage(arrived);
    EXPECT_EQ(canvas()->board().currentPage().PeerStrokes.size(), 1u);
    // A partner's stroke is enough to enable Clear, although the user has drawn nothing.
    EXPECT_TRUE(dlg->whiteboardPage()->clearButton->isEnabled());
}

TEST_F(WhiteboardWindow, ThePageKeepsItsToolTipsInEveryLanguage)
{
    auto* tools = dlg->findChild<CPaintToolBarCtrl*>(QStringLiteral("ctl_422"));
    const std::pair<UiLanguage, const char*> cases[] = {
        {UiLanguage::Japanese, "ホワイトボードのクリア"},
        {UiLanguage::English, "Clear of a Whiteboard"},
        {UiLanguage::Chinese, "清洁白板"}};
    // The window stays open while the language changes, so each pass also shows that the existing
    // widgets are relabelled. Only the Clear tip is translated; the tool bar tips are the same
    // English words in all three languages.
    for (const auto& [lang, clear] : cases) {
        dlg->switchLanguage(lang);
        EXPECT_EQ(dlg->whiteboardPage()->clearButton->toolTip(), QString::fromUtf8(clear));
        EXPECT_EQ(tools->button(205)->toolTip(), QStringLiteral("Brush"));
        EXPECT_TRUE(canvas()->isVisible());
    }
}

TEST_F(WhiteboardWindow, AnOwnDocumentIsChosenInItsPaneAndOpenedOnTheBoard)
{
    // The same root was given to the feature in SetUp, so what is written here is what the feature
    // reads.
    const WhiteboardFolders folders = WhiteboardFolders::In(data.path().toStdString());
    std::filesystem::create_directories(folders.pageImages);
    // The page images must be on disk before the document is written from them. Their width, 300,
    // is checked again once the document is open.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(CDibImage::SaveJpegFile(*CreateDib(300, 200, 24), 85, PageImagePath(folders, i)),
                  1);
    ASSERT_TRUE(WriteWhiteboardDocument(folders, 2, u"Plan"));
    // The document did not exist when the feature was built, so the list is expected to hold it
    // only after this call.
    feature->networkStarted();
    ASSERT_EQ(feature->ownDocuments().rows().size(), 1u);

    WhiteboardPage* page = dlg->whiteboardPage();
    page->myDocsToggle->click();
    CWbMyFileList* list = feature->ownList();
    ASSERT_TRUE(list->isVisible());
    EXPECT_LT(canvas()->geometry().right(), list->geometry().left());
    // Showing the pane is not enough for Load; a row has to be selected first.
    EXPECT_FALSE(page->loadButton->isEnabled());
    list->selectRow(0);
    EXPECT_TRUE(page->loadButton->isEnabled());
    EXPECT_TRUE(page->deleteButton->isEnabled());
    // Loading replaces the blank page by the document's two pages, takes the page width from the
    // image and makes one tab for each page. Clear is enabled although nothing is drawn.
    page->loadButton->click();
    EXPECT_EQ(canvas()->board().PageCount(), 2);
    EXPECT_EQ(canvas()->board().currentPage().Width, 300);
    EXPECT_EQ(page->pageTabs->count(), 2);
    EXPECT_TRUE(page->clearButton->isEnabled());
    EXPECT_EQ(feature->ownDocuments().opened(), feature->ownDocuments().rows()[0].path);
    // Tab indexes and page indexes are both zero-based, so the second tab shows page 1.
    page->pageTabs->setCurrentIndex(1);
    EXPECT_EQ(canvas()->board().CurrentPage, 1);
    dlg->grab().save(QStringLiteral("/tmp/norvelo_whiteboard_docs.png"));

    // Hiding the pane disables Load even though a row had been selected.
    page->myDocsToggle->click();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(page->loadButton->isEnabled());
    // Clear closes the document too. The board is never left without a page: one blank page and
    // its one tab remain.
    page->clearButton->click();
    EXPECT_EQ(page->pageTabs->count(), 1);
    EXPECT_EQ(canvas()->board().PageCount(), 1);
}

} // namespace

} // namespace norvelo::test
