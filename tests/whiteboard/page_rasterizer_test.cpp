// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/test_pdf.h"
#include "whiteboard/packed_dib.h"
#include "whiteboard/page_import.h"
#include "whiteboard/ui/page_rasterizer.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// Feeds pictures, text, PDFs and unusable files to RasterizeFile, then checks the returned page
// count or error and the numbered bitmaps in the out folder. Source files lie beside that folder
// in the same temporary directory, so bitmapCount sees only what was rendered. The cancel flag
// passed to the calls stays false here. A test that renders twice reuses the folder unless it
// empties it with remove_all and makeOut.
struct PageRasterizer : ::testing::Test {
    QTemporaryDir dir;
    fs::path out;
    std::atomic_bool cancel{false};

    void SetUp() override
    {
        out = dir.filePath(QStringLiteral("pages")).toStdString();
        makeOut();
    }
    // As the import makes it: private to the user.
    void makeOut()
    {
        fs::create_directory(out);
        // create_directory leaves the mode to the umask, so the permissions are replaced to shut
        // out group and others.
        fs::permissions(out, fs::perms::owner_all, fs::perm_options::replace);
    }
    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString writeFile(const char* name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // The size of page bitmap i, or (0, 0) when it is missing or not a valid bitmap.
    std::pair<int, int> pageSize(int i) const
    {
        const auto dib = LoadBmpFile(PageBitmapPath(out, i));
        if (!dib)
            return {0, 0};
        const auto h = *ReadDibHeader(dib->span());
        // A DIB with its rows stored top-down has a negative height, so the sign is dropped to get
        // the size.
        return {h.width, std::abs(h.height)};
    }
    int bitmapCount() const
    {
        // The empty braces give a default directory_iterator, which marks the end of a listing.
        return static_cast<int>(std::distance(fs::directory_iterator(out), {}));
    }
};

TEST_F(PageRasterizer, APictureIsOnePageNoLargerThanAWhiteboardPage)
{
    // The longer side is limited to 1600 and the proportions are kept: 3200x1000 is halved to
    // 1600x500, and 900x2000 is scaled by 0.8 to 720x1600. 400x300 already fits and is not
    // enlarged.
    const struct {
        QSize size;
        std::pair<int, int> page;
    } cases[] = {{{400, 300}, {400, 300}}, {{3200, 1000}, {1600, 500}}, {{900, 2000}, {720, 1600}}};
    for (const auto& c : cases) {
        QImage picture(c.size, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        const QString path = file("picture.png");
        ASSERT_TRUE(picture.save(path));
        const RasterResult r = RasterizeFile(path, out, {}, cancel);
        ASSERT_FALSE(r.error) << r.detail.toStdString();
        EXPECT_EQ(r.pages, 1);
        EXPECT_EQ(pageSize(0), c.page);
    }
    // Transparent parts are white on the page, not black.
    const auto dib = LoadBmpFile(PageBitmapPath(out, 0));
    // Page 0 still holds the last picture of the loop, 720x1600, at three bytes per pixel.
    std::vector<std::uint8_t> rgb(720 * 1600 * 3);
    ASSERT_TRUE(DibToRgbRows(dib->span(), rgb));
    EXPECT_EQ(rgb[0], 255);
}

TEST_F(PageRasterizer, TextIsLaidOutOnA4Pages)
{
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "line " + QByteArray::number(i) + " of a plain text file\n";
    const RasterResult r = RasterizeFile(writeFile("notes.txt", lines), out, {}, cancel);
    ASSERT_FALSE(r.error);
    // A range, because the lines per page depend on the font in use: three to six pages for 200
    // lines means between 34 and 99 lines on a full page.
    EXPECT_GE(r.pages, 3);
    EXPECT_LE(r.pages, 6);
    EXPECT_EQ(bitmapCount(), r.pages);
    for (int i = 0; i < r.pages; ++i)
        EXPECT_EQ(pageSize(i), std::pair(kTextPageWidth, kTextPageHeight));

    // A text without any lines still gives one page. Only the returned count is checked, since the
    // folder was not emptied after the first run.
    const RasterResult empty = RasterizeFile(writeFile("empty.txt", {}), out, {}, cancel);
    ASSERT_FALSE(empty.error);
    EXPECT_EQ(empty.pages, 1);
}

TEST_F(PageRasterizer, APdfGivesOnePagePerPdfPage)
{
    const RasterResult r = RasterizeFile(MakeTestPdf(file("three.pdf"), 3), out, {}, cancel);
    ASSERT_FALSE(r.error) << r.detail.toStdString();
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(bitmapCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto [w, h] = pageSize(i);
        EXPECT_EQ(h, 1600);
        // A4 measures 210 by 297 mm, so a height of 1600 gives a width of 1600 * 210 / 297, about
        // 1131.
        EXPECT_NEAR(w, 1131, 2);
    }
    // Without emptying the folder, a portrait page 0 from the first PDF could be mistaken for the
    // result of the second.
    fs::remove_all(out);
    makeOut();
    ASSERT_FALSE(
        RasterizeFile(MakeTestPdf(file("wide.pdf"), 1, QPageLayout::Landscape), out, {}, cancel)
            .error);
    EXPECT_EQ(pageSize(0).first, 1600);
}

TEST_F(PageRasterizer, WhatCannotBeRenderedSaysWhy)
{
    RasterOptions failingOffice;
    // This program exits with a failure status and writes nothing, which gives ConversionFailed.
    // The default options name no usable converter and give NoOfficeConverter instead.
    failingOffice.officeProgram = QStringLiteral("/bin/false");
    // The explicit lengths keep the zero bytes, at which a plain C string would end: blob.bin
    // would shrink from four bytes to two. The broken PNG has its full signature, so it counts as
    // a known kind that cannot be read.
    const struct {
        QString path;
        RasterOptions options;
        RasterError error;
    } cases[] = {
        {file("missing.txt"), {}, RasterError::Unreadable},
        {writeFile("blob.bin", QByteArray("\x01\x02\x00\x03", 4)), {}, RasterError::UnknownKind},
        {writeFile("letter.docx", "PK\x03\x04"), {}, RasterError::NoOfficeConverter},
        {writeFile("slides.ppt", "x"), failingOffice, RasterError::ConversionFailed},
        {writeFile("broken.pdf", "%PDF-1.4 nothing else"), {}, RasterError::Unreadable},
        {writeFile("broken.png", QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10)),
         {},
         RasterError::Unreadable},
    };
    for (const auto& c : cases) {
        const RasterResult r = RasterizeFile(c.path, out, c.options, cancel);
        // Has to stop the test on failure, because the next line dereferences the error.
        ASSERT_TRUE(r.error) << c.path.toStdString();
        EXPECT_EQ(*r.error, c.error) << c.path.toStdString();
        EXPECT_EQ(r.pages, 0);
    }
}

TEST(FileKinds, AreToldByContentAndOfficeFilesByName)
{
    QTemporaryDir dir;
    // A real PNG under a misleading name. The other paths are not created here, so their kind has
    // to come from the bytes passed in and the name, whose ending may be in capitals.
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("a.dat")), "PNG");
    EXPECT_EQ(DetectFileKind(dir.filePath(QStringLiteral("a.dat")), "\x89PNG"), FileKind::Image);
    EXPECT_EQ(DetectFileKind(QStringLiteral("x.bin"), "%PDF-1.7"), FileKind::Pdf);
    EXPECT_EQ(DetectFileKind(QStringLiteral("x.ODT"), "PK"), FileKind::Office);
    EXPECT_EQ(DetectFileKind(QStringLiteral("x.md"), "# notes"), FileKind::Text);
}

} // namespace

} // namespace norvelo::test
