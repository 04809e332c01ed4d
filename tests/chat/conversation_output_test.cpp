// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a conversation as RTF and printing it, checked by reading the file back and the PDF
// through poppler.
#include "chat/rtf_reader.h"
#include "chat/rtf_test_print.h"
#include "chat/ui/conversation_output.h"
#include "chat/ui/rich_text_mapping.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>

namespace norvelo::test {

using namespace norvelo::chat;

namespace {

// With its default values this is also the result for a file that cannot be opened: no pages and
// no text.
struct PdfText {
    int pages = 0;
    std::string text;     // every page's text, pages joined by '\f'
    double minMargin = 0; // the least distance of any text from a page edge, in points
};

// Loads the finished file with poppler and gathers what the tests compare. An unreadable file
// gives 0 pages, so the page count checks fail instead of the reader crashing.
PdfText readPdf(const QString& path)
{
    PdfText out;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
    if (!doc)
        return out;
    out.pages = doc->pages();
    // Starts far above any real distance so that the first text box replaces it. A PDF with no
    // text keeps this value and would pass a margin check, which is why the tests look for text as
    // well.
    out.minMargin = 1e9;
    for (int i = 0; i < out.pages; ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        const poppler::rectf box = page->page_rect();
        for (const poppler::text_box& t : page->text_list()) {
            const poppler::rectf b = t.bbox();
            // Measures each text box against all four page edges and keeps the smallest distance
            // seen on any page.
            out.minMargin = std::min({out.minMargin, b.left() - box.left(), b.top() - box.top(),
                                      box.right() - b.right(), box.bottom() - b.bottom()});
        }
        const poppler::byte_array utf8 = page->text().to_utf8();
        // The separator keeps the end of one page and the start of the next from joining into text
        // that stands on neither.
        if (i > 0)
            out.text += '\f';
        out.text.append(utf8.begin(), utf8.end());
    }
    return out;
}

// A conversation of `lines` numbered lines, each its own paragraph.
std::unique_ptr<QTextDocument> conversation(int lines)
{
    auto doc = std::make_unique<QTextDocument>();
    QTextCursor c(doc.get());
    QTextCharFormat f;
    f.setFontPointSize(12);
    for (int i = 1; i <= lines; ++i) {
        // A new QTextDocument already holds one empty block, so the first line uses that. Line n
        // is therefore block n - 1, which the selection test relies on.
        if (i > 1)
            c.insertBlock();
        c.insertText(QStringLiteral("line %1 of the conversation").arg(i), f);
    }
    return doc;
}

// Gives each test its own temporary folder, removed with the fixture, and a printer that writes a
// PDF into it.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    std::unique_ptr<QPrinter> pdfPrinter()
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfPath());
        // A fixed page size keeps the page counts independent of the system's default paper.
        printer->setPageSize(QPageSize(QPageSize::A4));
        return printer;
    }
    QString pdfPath() const { return dir.filePath(QStringLiteral("out.pdf")); }

    QTemporaryDir dir;
};

} // namespace

// Prints 200 lines and reads them back. At least three pages are required, so that real page
// breaks are among what is checked.
TEST_F(PrintTest, PrintsEveryPageWithinOneInchMargins)
{
    const auto doc = conversation(200);
    auto printer = pdfPrinter();
    const PrintResult r = printConversation(*doc, PrintRequest{}, *printer);
    EXPECT_FALSE(r.failed);
    ASSERT_GE(r.pagesLaidOut, 3);
    EXPECT_EQ(r.pagesPrinted, r.pagesLaidOut);
    // The printer is let go before the file is read, so that nothing is still holding or writing
    // the PDF.
    printer.reset();

    const PdfText pdf = readPdf(pdfPath());
    EXPECT_EQ(pdf.pages, r.pagesLaidOut);
    EXPECT_NE(pdf.text.find("line 1 of the conversation"), std::string::npos);
    EXPECT_NE(pdf.text.find("line 200 of the conversation"), std::string::npos);
    // One inch is 72 points. The one point less leaves room for rounding in the layout and in
    // poppler's boxes.
    EXPECT_GE(pdf.minMargin, 71.0);
    // No line is cut in two at a page break.
    for (int i = 1; i <= 200; ++i)
        EXPECT_NE(pdf.text.find("line " + std::to_string(i) + " of"), std::string::npos) << i;
}

// Pages outside the range still count as laid out: for pages 2 to 3 of at least five, pagesLaidOut
// is 5 or more while pagesPrinted is 2.
TEST_F(PrintTest, PageRangeLaysOutEveryPageAndPrintsOnlyTheRange)
{
    const auto doc = conversation(250);
    auto printer = pdfPrinter();
    PrintRequest request;
    request.range = PrintRequest::Range::Pages;
    request.fromPage = 2;
    request.toPage = 3;
    const PrintResult r = printConversation(*doc, request, *printer);
    ASSERT_GE(r.pagesLaidOut, 5);
    EXPECT_EQ(r.pagesPrinted, 2);
    printer.reset();

    const PdfText pdf = readPdf(pdfPath());
    EXPECT_EQ(pdf.pages, 2);
    EXPECT_EQ(pdf.text.find("line 1 of"), std::string::npos);
    EXPECT_EQ(pdf.text.find("line 250 of"), std::string::npos);
}

TEST_F(PrintTest, SelectionPrintsOnlyItself)
{
    const auto doc = conversation(200);
    const QTextBlock block = doc->findBlockByNumber(99); // "line 100 ..."
    PrintRequest request;
    request.range = PrintRequest::Range::Selection;
    request.selectionStart = block.position();
    // A block's length counts its closing paragraph separator. Taking 1 off ends the selection
    // after the last visible character.
    request.selectionEnd = block.position() + block.length() - 1;
    auto printer = pdfPrinter();
    const PrintResult r = printConversation(*doc, request, *printer);
    EXPECT_EQ(r.pagesPrinted, 1);
    printer.reset();

    const PdfText pdf = readPdf(pdfPath());
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_NE(pdf.text.find("line 100 of the conversation"), std::string::npos);
    EXPECT_EQ(pdf.text.find("line 99"), std::string::npos);
    EXPECT_GE(pdf.minMargin, 71.0);
}

// Covers an empty document and a range that starts behind the last page. Both report 0 printed
// pages, and the file must not exist either, so not even a blank page is put out.
TEST_F(PrintTest, NothingIsPrintedForAnEmptyConversationOrRange)
{
    QTextDocument empty;
    auto printer = pdfPrinter();
    EXPECT_EQ(printConversation(empty, PrintRequest{}, *printer).pagesPrinted, 0);

    const auto doc = conversation(3);
    PrintRequest beyond;
    beyond.range = PrintRequest::Range::Pages;
    // Three short lines fit on one page, so pages 4 to 9 do not exist.
    beyond.fromPage = 4;
    beyond.toPage = 9;
    EXPECT_EQ(printConversation(*doc, beyond, *printer).pagesPrinted, 0);
    printer.reset();
    EXPECT_FALSE(QFile::exists(pdfPath()));
}

// The dialog opens on the whole conversation (pages 1 to 1 are only offered), or on the
// selection when there is one.
TEST(PrintJob, DefaultsToEveryPageOrTheSelection)
{
    QPrinter printer;
    setUpPrintJob(printer, false);
    EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
    EXPECT_EQ(printer.fromPage(), 1);
    EXPECT_EQ(printer.toPage(), 1);
    EXPECT_TRUE(printer.collateCopies());
    EXPECT_EQ(printer.docName(), QStringLiteral("テキストメッセージ印刷"));
    // The same printer is set up a second time, so the selection has to replace the range left by
    // the first call.
    setUpPrintJob(printer, true);
    EXPECT_EQ(printer.printRange(), QPrinter::Selection);
}

// Saves over an existing file, reads the result back and expects an equal document. The runs
// differ in face, charset, size, colour and effects, so losing any of these on the way breaks the
// equality.
TEST(SaveConversation, WritesOneRtfFileThatReadsBackAndReplacesTheOldOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RichDocument doc;
    doc.paragraphs.emplace_back();
    // Sizes are in half points: 20 here is 10 points, and 28 in the next run is 14.
    appendText(doc.paragraphs[0], u"alice: ",
               CharFormat{u"Arial", kAnsiCharset, 20, RgbColor{128, 128, 205}, true});
    appendText(doc.paragraphs[0], u"日本語",
               CharFormat{u"IPAGothic", kShiftJisCharset, 28, RgbColor{255, 0, 0}, false, true});
    const QString path = dir.filePath(QStringLiteral("chat.rtf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer text than a simple overwrite might cover; a tail left over from it would stay in
        // the bytes read back below.
        old.write("an older and much longer file than the conversation will make, by far........");
    }
    QString error;
    ASSERT_TRUE(saveConversationRtf(doc, rtfWriteOptionsForUiLanguage(2), path, &error))
        << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto back = readRtf(std::string_view(bytes.constData(), bytes.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
    // The folder holds just the target, so a helper file left behind by the save would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("chat.rtf")});
}

// The target's folders do not exist. The save must return false with a message, and must not have
// made part of the path or a file on the way.
TEST(SaveConversation, FailureIsReportedAndLeavesNothing)
{
    QTemporaryDir dir;
    RichDocument doc;
    doc.paragraphs.emplace_back();
    appendText(doc.paragraphs[0], u"x", CharFormat{});
    QString error;
    EXPECT_FALSE(
        saveConversationRtf(doc, {}, dir.filePath(QStringLiteral("no/such/dir/a.rtf")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(
        QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace norvelo::test
