// SPDX-License-Identifier: GPL-3.0-or-later
// A user opens a file on the whiteboard, keeps it as a document, draws on its pages, quits, and
// after a restart reopens the document from the own list with the same pages.
#include "whiteboard/import_window.h"

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

TEST_F(ImportWindow, AKeptDocumentReopensAfterARestartWithTheSamePages)
{
    openFile(MakeTestPdf(files.filePath(QStringLiteral("plan.pdf")), 3));
    giveTitle(answers, QStringLiteral("Plan"), true);
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    std::vector<std::vector<std::uint8_t>> pages;
    for (int i = 0; i < 3; ++i)
        pages.push_back(ReadWholeFile(PageImagePath(folders(), i)).bytes);
    // The user draws on the second page before quitting.
    page()->pageTabs->setCurrentIndex(1);
    QWidget* view = canvas()->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseMove(view, QPoint(90, 80));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(90, 80));
    EXPECT_EQ(canvas()->board().currentPage().OwnCount(), 1);

    stop();
    // Another run finds the page images of the last one gone, as after a Clear.
    fs::remove_all(folders().pageImages);
    start();

    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].title, u"Plan");
    EXPECT_EQ(rows()[0].pages, 3u);
    page()->myDocsToggle->click();
    whiteboard->ownList()->selectRow(0);
    page()->loadButton->click();
    EXPECT_EQ(canvas()->board().PageCount(), 3);
    EXPECT_EQ(page()->pageTabs->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ReadWholeFile(PageImagePath(folders(), i)).bytes,
                  pages[static_cast<std::size_t>(i)])
            << "page " << i;
    page()->pageTabs->setCurrentIndex(2);
    EXPECT_GT(canvas()->board().currentPage().Height, 1000);
    dlg->grab().save(QStringLiteral("/tmp/norvelo_whiteboard_reopened.png"));
}

} // namespace

} // namespace norvelo::test
