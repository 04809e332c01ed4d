// SPDX-License-Identifier: GPL-3.0-or-later
// New own documents from the whiteboard page: Open File and printed pages, named in the title
// dialog, listed, opened, protected and deleted, all from the window.
#include "whiteboard/import_window.h"

#include <fstream>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Imports one file after another through the same window, so state left by one case would show in
// the next: after case i the list must hold i + 1 rows with the new one last.
TEST_F(ImportWindow, OpenFileMakesOneListedDocumentOfAsManyPages)
{
    // The bounds are equal where the page count is fixed by the file, 3 for the PDF and 1 for the
    // picture. A text file's count depends on how it is laid out, so a range is accepted.
    struct Case {
        QString file;
        int minPages;
        int maxPages;
    };
    const Case cases[] = {
        {MakeTestPdf(files.filePath(QStringLiteral("report.pdf")), 3), 3, 3},
        {makePng(files.filePath(QStringLiteral("photo.png")), {800, 600}), 1, 1},
        {makeText(files.filePath(QStringLiteral("agenda.txt")), 150), 2, 6},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString title = QStringLiteral("Document %1").arg(i);
        openFile(c.file);
        giveTitle(answers, title);
        ASSERT_TRUE(settled()) << c.file.toStdString();
        // This has to stop the test on a mismatch, because rows().back() below must not be called
        // on an empty list.
        ASSERT_EQ(rows().size(), i + 1) << c.file.toStdString();
        const SharedDocEntry& row = rows().back();
        EXPECT_EQ(row.title, title.toStdU16String());
        // State 1 is a document without a password; setting one turns it to 0.
        EXPECT_EQ(row.state, 1u);
        EXPECT_GE(static_cast<int>(row.pages), c.minPages) << c.file.toStdString();
        EXPECT_LE(static_cast<int>(row.pages), c.maxPages) << c.file.toStdString();
        // The header is read again from the file itself, so the row's page count is compared with
        // what was really written and not with a number the window remembered.
        const auto header = ReadDocumentHeader(row.path);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->pages, row.pages);
        EXPECT_EQ(leftPageFiles(), 0);
        EXPECT_TRUE(page()->openFileButton->isEnabled());
    }
    // Nothing was opened: the board and the page images of the document shown are untouched.
    EXPECT_FALSE(fs::exists(folders().pageImages));
    // Three documents were imported but none was asked to open, so the board keeps its single page
    // and the synchronised page count stays 0.
    EXPECT_EQ(canvas()->board().PageCount(), 1);
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 0u);
    page()->myDocsToggle->click();
    EXPECT_EQ(whiteboard->ownList()->model().rowCount(), 3);
    dlg->grab().save(QStringLiteral("/tmp/norvelo_whiteboard_import.png"));
}

// Gives up the title in two ways, and both must end alike: no row, no document file and no
// rendered page left behind. The checks stand at the end, so they cover both attempts together.
TEST_F(ImportWindow, CancelOrAnEmptyTitleDeletesThePages)
{
    const QString pdf = MakeTestPdf(files.filePath(QStringLiteral("two.pdf")), 2);
    openFile(pdf);
    answers.then<CWbFileNameSetDlg>(
        [](CWbFileNameSetDlg& d) { control<QPushButton>(d, 2)->click(); });
    ASSERT_TRUE(settled());

    openFile(pdf);
    // A character is typed and removed again, so the OK button is tested after an edit and not
    // just in its initial state. Since a disabled button cannot be clicked, accept() is called
    // directly: the dialog then closes as accepted with an empty title, and the import itself has
    // to drop the pages.
    answers.then<CWbFileNameSetDlg>([](CWbFileNameSetDlg& d) {
        auto* edit = control<QLineEdit>(d, 1100);
        QTest::keyClicks(edit, QStringLiteral("x"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_FALSE(control<QPushButton>(d, 1)->isEnabled());
        d.accept();
    });
    ASSERT_TRUE(settled());

    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(documentFiles(), 0);
    EXPECT_EQ(leftPageFiles(), 0);
}

// Runs three imports in one window: "First" is opened, "Kept" is only listed, "Shown" is opened.
// They become rows 0, 1 and 2, and the path reported as opened must go from row 0 straight to row
// 2.
TEST_F(ImportWindow, ANewDocumentOpensWhenAskedAndOnlyThenSetsThePageCount)
{
    // A document on the board first, whose page images the import must leave alone.
    openFile(makePng(files.filePath(QStringLiteral("first.png")), {300, 200}));
    // The third argument asks for the new document to be opened; the calls without it only add the
    // document to the list.
    giveTitle(answers, QStringLiteral("First"), true);
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(whiteboard->ownDocuments().opened(), rows()[0].path);
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 1u);
    EXPECT_EQ(canvas()->board().currentPage().Width, 300);
    // The bytes of page image 0 are kept for comparison. The next import has a page 0 of its own,
    // so if it were rendered into the folder of the shown document, this image would be
    // overwritten. The check for empty bytes keeps two failed reads from passing as equal.
    const auto shownImage = ReadWholeFile(PageImagePath(folders(), 0)).bytes;
    ASSERT_FALSE(shownImage.empty());

    openFile(MakeTestPdf(files.filePath(QStringLiteral("three.pdf")), 3));
    giveTitle(answers, QStringLiteral("Kept"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 2u);
    // Still 1 and not 3: the count belongs to the document on the board, and the three pages just
    // imported are not on it.
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 1u);
    EXPECT_EQ(ReadWholeFile(PageImagePath(folders(), 0)).bytes, shownImage);
    EXPECT_EQ(whiteboard->ownDocuments().opened(), rows()[0].path);

    openFile(MakeTestPdf(files.filePath(QStringLiteral("shown.pdf")), 3));
    giveTitle(answers, QStringLiteral("Shown"), true);
    ASSERT_TRUE(settled());
    // Opening moves the synchronised count, the board and the page tabs together from 1 to 3, and
    // the board starts at page index 0.
    EXPECT_EQ(whiteboard->panel().sync().DocPageCount, 3u);
    EXPECT_EQ(canvas()->board().PageCount(), 3);
    EXPECT_EQ(canvas()->board().CurrentPage, 0);
    EXPECT_EQ(page()->pageTabs->count(), 3);
    EXPECT_EQ(whiteboard->ownDocuments().opened(), rows()[2].path);
    EXPECT_EQ(leftPageFiles(), 0);
}

TEST_F(ImportWindow, PrintedPagesBecomeADocumentAndLeaveThePrintFolderEmpty)
{
    // The print side leaves a private folder "printed" with the pages, then says "PAGES n".
    const fs::path printed = runtime.path().toStdString() + "/printed";
    // Plays the print side: fills the folder, sends the message and returns the window's reply, 1
    // when the pages were taken and 0 when they were refused. The message carries the page count
    // alone, so the window has to find the folder by itself.
    const auto print = [&](int pages, bool linkLast) {
        fs::create_directory(printed);
        // Replacing the permissions leaves the owner's bits alone, whatever the umask gave the new
        // folder.
        fs::permissions(printed, fs::perms::owner_all, fs::perm_options::replace);
        for (int i = 0; i < pages; ++i) {
            const auto bytes = TestBmpFile(640, 480);
            // With linkLast the last page is written outside the folder and linked into its place.
            // For two pages, page 0 is a real file and page 1 a link. The target holds a proper
            // bitmap, so the link itself is the reason for the refusal and not the contents.
            const fs::path at =
                linkLast && i == pages - 1
                    ? fs::path(files.filePath(QStringLiteral("elsewhere")).toStdString())
                    : PageBitmapPath(printed, i);
            std::ofstream(at, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            if (at != PageBitmapPath(printed, i))
                fs::create_symlink(at, PageBitmapPath(printed, i));
        }
        return dlg->handleUiMessage(
            UiMessage{UiMsg::WM_PRINTED_PAGES_READY, static_cast<std::uintptr_t>(pages), 0, {}});
    };
    giveTitle(answers, QStringLiteral("Printed"));
    // Taken away at once: the print side is answered before the title is asked.
    EXPECT_EQ(print(2, false), 1);
    EXPECT_FALSE(fs::exists(printed));
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].pages, 2u);
    EXPECT_EQ(rows()[0].title, u"Printed");

    // A page that is a link to elsewhere, or pages that are not there, are shown and refused.
    EXPECT_EQ(print(2, true), 0);
    // No folder is prepared for this message, so the three pages it announces have nothing behind
    // them.
    EXPECT_EQ(dlg->handleUiMessage(UiMessage{UiMsg::WM_PRINTED_PAGES_READY, 3, 0, {}}), 0);
    // One message box for each of the two refused messages; both are still open, since nothing has
    // closed them.
    EXPECT_TRUE(pumpUntil([&] { return dlg->findChildren<QMessageBox*>().size() == 2; }, 5s));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(leftPageFiles(), 0);
    // Clearing away the refused pages may remove the link but must not follow it to the file it
    // points to.
    EXPECT_TRUE(fs::exists(files.filePath(QStringLiteral("elsewhere")).toStdString()));
}

// No title answer is queued here: the import has to fail before it gets as far as asking for one.
TEST_F(ImportWindow, AFileThatCannotBeRenderedIsShownAndLeavesNothing)
{
    QFile office(files.filePath(QStringLiteral("minutes.docx")));
    ASSERT_TRUE(office.open(QIODevice::WriteOnly));
    // These four bytes are the signature of a ZIP archive, the container of a .docx file. Nothing
    // follows them, so there is no document inside to render.
    office.write("PK\x03\x04");
    office.close();
    openFile(office.fileName());
    ASSERT_TRUE(settled());
    QMessageBox* box = nullptr;
    // The box is looked for repeatedly for up to five seconds, and the pointer found by the last
    // look is used below.
    ASSERT_TRUE(pumpUntil([&] { return (box = dlg->findChild<QMessageBox*>()) != nullptr; }, 5s));
    EXPECT_TRUE(box->text().contains(QStringLiteral("LibreOffice")));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(leftPageFiles(), 0);
    // The button must come back after a failure too, or no further file could be opened from this
    // window.
    EXPECT_TRUE(page()->openFileButton->isEnabled());
}

TEST_F(ImportWindow, TheDeleteAndPasswordDialogsActOnTheSelectedDocument)
{
    openFile(makePng(files.filePath(QStringLiteral("one.png")), {200, 100}));
    giveTitle(answers, QStringLiteral("One"));
    ASSERT_TRUE(settled());
    ASSERT_EQ(rows().size(), 1u);
    // The path is copied now because the row it comes from is gone by the time the file's absence
    // is checked.
    const fs::path file = rows()[0].path;
    page()->myDocsToggle->click();
    // Both dialogs act on the selected row. It is selected just once, so the selection has to
    // survive the changes of the password.
    whiteboard->ownList()->selectRow(0);

    // A password protects it; an empty one opens it again.
    answers.then<CWbPwdSetDlg>([](CWbPwdSetDlg& d) {
        QTest::keyClicks(control<QLineEdit>(d, 1115), QStringLiteral("abc1"));
        control<QPushButton>(d, 1)->click();
    });
    page()->passwordButton->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows()[0].state, 0u);
    // Byte 12 comes right after the 12-byte magic and is 1 for an open document and 0 for a
    // protected one. Reading it from the file shows that the change was stored and not just
    // listed.
    EXPECT_EQ(ReadWholeFile(file).bytes.at(12), 0) << "the file says protected";
    // OK is clicked with nothing typed, which gives the empty password.
    answers.then<CWbPwdSetDlg>([](CWbPwdSetDlg& d) { control<QPushButton>(d, 1)->click(); });
    page()->passwordButton->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows()[0].state, 1u);
    EXPECT_EQ(ReadWholeFile(file).bytes.at(12), 1);

    // Cancel keeps the document, Delete removes the file and the row.
    answers.then<CWbMyFileDel>([](CWbMyFileDel& d) {
        // The label names the document in angle brackets, which shows that the dialog was given
        // the selected row.
        EXPECT_TRUE(control<QLabel>(d, 1145)->text().contains(QStringLiteral("<One>")));
        control<QPushButton>(d, 2)->click();
    });
    page()->deleteButton->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(fs::exists(file));
    answers.then<CWbMyFileDel>([](CWbMyFileDel& d) { control<QPushButton>(d, 1)->click(); });
    page()->deleteButton->click();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(fs::exists(file));
    // With the last document gone nothing is selected, so there is nothing for the button to act
    // on.
    EXPECT_FALSE(page()->deleteButton->isEnabled());
}

} // namespace

} // namespace norvelo::test
