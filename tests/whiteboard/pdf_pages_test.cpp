// SPDX-License-Identifier: GPL-3.0-or-later
// PDF documents written by QPdfWriter, rendered into page bitmaps and read back with the
// whiteboard's own BMP reader.

#include "protocol/wire.h"
#include "whiteboard/packed_dib.h"
#include "whiteboard/pdf_pages.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// Checks the size, row order and colours of rendered PDF pages, and that a refused render leaves
// no pages behind. Each value picks a layout for writePdf, which takes the pages in order;
// readPage then loads a bitmap by its page index and pixel looks up a colour in it. The fixture
// gives each test an owner-only pages folder with the source files beside it, so fileCount on that
// folder shows what rendering left there, apart from entries a test plants itself.
enum class Shape { PortraitRedTop, Landscape, InchSquare };

// One page per shape; a red band over the top quarter of the portrait page shows which way up
// the rows are stored and in which order the colours are.
void writePdf(const QString& path, const std::vector<Shape>& pages)
{
    QPdfWriter writer(path);
    writer.setResolution(300);
    QPainter painter;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The layout has to be set before its page starts, ahead of begin for the first page and
        // ahead of newPage for the others. Set later, it would apply only from the following page.
        switch (pages[i]) {
        case Shape::PortraitRedTop:
            writer.setPageLayout(
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
            break;
        case Shape::Landscape:
            writer.setPageLayout(
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
            break;
        case Shape::InchSquare:
            writer.setPageLayout(QPageLayout(QPageSize(QSizeF(72, 72), QPageSize::Point),
                                             QPageLayout::Portrait, QMarginsF()));
            break;
        }
        // Starting the painter opens the first page by itself, so a newPage here would leave a
        // blank one in front. A failed assertion returns from this function only, and the calling
        // test goes on.
        if (i == 0)
            ASSERT_TRUE(painter.begin(&writer));
        else
            ASSERT_TRUE(writer.newPage());
        if (pages[i] == Shape::PortraitRedTop)
            painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 4), Qt::red);
        else
            painter.drawText(QPointF(20, 60), QStringLiteral("page %1").arg(i + 1));
    }
    // The PDF is complete on disk only after this, so it must come before anything reads the file.
    painter.end();
}

struct Bitmap {
    int width = 0;
    int height = 0;
    int bits = 0;
    std::uint32_t headerSize = 0;
    PackedDib dib;
};

std::optional<Bitmap> readPage(const fs::path& folder, int index)
{
    std::ifstream in(PageBitmapPath(folder, index), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A missing file
    // gives an empty vector, which the length check below turns into nullopt.
    std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    // The length is tested first because the reads reach up to byte 13. The size field at offset 2
    // must match the whole file, and the pixel offset at 10 must be 54, right after the 14-byte
    // file header and a 40-byte info header.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' ||
        wire::loadU32(file.data() + 2) != file.size() || wire::loadU32(file.data() + 10) != 54)
        return std::nullopt;
    auto dib = LoadBmpFile(PageBitmapPath(folder, index));
    auto header = dib ? ReadDibHeader(dib->span()) : std::nullopt;
    if (!header)
        return std::nullopt;
    return Bitmap{header->width, header->height, header->bitCount, header->headerSize,
                  std::move(*dib)};
}

// Blue, green and red of the pixel `top` rows from the top.
std::array<std::uint8_t, 3> pixel(const Bitmap& b, int x, int top)
{
    // Rows are stored bottom-up, so in a bitmap 150 high the row 10 from the top is stored row
    // 139. The packed form starts at the info header, without a file header. This needs a 24-bit
    // bitmap with a positive height and x and top inside it.
    const std::uint8_t* p = b.dib.bytes.data() + kInfoHeaderSize +
                            static_cast<std::size_t>(b.height - 1 - top) * DibStride(b.width, 24) +
                            static_cast<std::size_t>(x) * 3;
    return {p[0], p[1], p[2]};
}

std::size_t fileCount(const fs::path& folder)
{
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class PdfPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        ASSERT_TRUE(fs::create_directory(pages));
        // RenderPdfPages refuses a folder that others may enter, and the umask alone might leave
        // it open to them.
        fs::permissions(pages, fs::perms::owner_all, fs::perm_options::replace);
    }

    // The three members below are built from this one and need it declared first. Its destructor
    // removes the whole tree.
    QTemporaryDir work;
    fs::path root{work.path().toStdString()};
    fs::path pages = root / "pages";
    QString pdf = work.filePath(QStringLiteral("doc.pdf"));
};

} // namespace

TEST_F(PdfPages, EachPageBecomesAWhiteboardSizedBitmapTheRightWayUp)
{
    writePdf(pdf, {Shape::PortraitRedTop, Shape::Landscape, Shape::InchSquare});

    const auto count = RenderPdfPages(fs::path(pdf.toStdString()), pages);
    ASSERT_TRUE(count.ok()) << count.error().message;
    EXPECT_EQ(count.value(), 3);
    EXPECT_EQ(fileCount(pages), 3u);

    const auto portrait = readPage(pages, 0);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->headerSize, kInfoHeaderSize);
    EXPECT_EQ(portrait->bits, 24);
    // A4 fitted to the 1600-pixel bound with its proportions kept.
    EXPECT_EQ(portrait->height, kMaxPageSide);
    // 1600 * 210 / 297 is about 1131, the width of an A4 page at full height.
    EXPECT_NEAR(portrait->width, 1131, 1);
    // Ten rows from the top lies inside the red quarter and ten rows from the bottom on white
    // paper. Rows stored upside down would swap the two results, and red stored first would give
    // 255, 0, 0.
    const auto top = pixel(*portrait, portrait->width / 2, 10);
    const auto bottom = pixel(*portrait, portrait->width / 2, portrait->height - 10);
    EXPECT_EQ(top, (std::array<std::uint8_t, 3>{0, 0, 255}));
    EXPECT_EQ(bottom, (std::array<std::uint8_t, 3>{255, 255, 255}));

    const auto landscape = readPage(pages, 1);
    ASSERT_TRUE(landscape);
    EXPECT_EQ(landscape->width, kMaxPageSide);
    EXPECT_NEAR(landscape->height, 1131, 1);

    // A small page is not blown up past the rendering resolution.
    const auto small = readPage(pages, 2);
    ASSERT_TRUE(small);
    // 72 points are one inch, so the rendering resolution is 150 pixels per inch. A4 would be
    // about 1754 pixels high at that resolution, which is why the 1600 bound applies to it and not
    // to this page.
    EXPECT_EQ(small->width, 150);
    EXPECT_EQ(small->height, 150);
}

TEST_F(PdfPages, RendersADocumentHeldInMemory)
{
    writePdf(pdf, {Shape::InchSquare, Shape::InchSquare});
    std::ifstream in(pdf.toStdString(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());

    // The same bytes as in the file, passed as a span; reading page 1 back shows that the second
    // page was written too.
    const auto count = RenderPdfPages(std::span<const char>(bytes), pages);
    ASSERT_TRUE(count.ok()) << count.error().message;
    EXPECT_EQ(count.value(), 2);
    EXPECT_TRUE(readPage(pages, 1));
}

TEST_F(PdfPages, RefusesBadInputAndLeavesNoPageBehind)
{
    writePdf(pdf, {Shape::InchSquare, Shape::InchSquare, Shape::InchSquare});
    const fs::path good(pdf.toStdString());
    const fs::path text = root / "note.pdf";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is used.
    std::ofstream(text) << "just some words\n";
    const fs::path cut = root / "cut.pdf";
    fs::copy_file(good, cut);
    // Forty bytes keep the start of the PDF but lose the cross-reference table and trailer at its
    // end.
    fs::resize_file(cut, 40);

    struct Case {
        const char* what;
        fs::path file;
        int maxPages;
    };
    // The last case is a valid document of three pages with a limit of two. It is refused as a
    // whole, not cut down to its first two pages.
    const Case cases[] = {
        {"missing file", root / "none.pdf", kMaxPdfPages},
        {"not a PDF", text, kMaxPdfPages},
        {"truncated", cut, kMaxPdfPages},
        {"more pages than allowed", good, 2},
    };
    for (const Case& c : cases) {
        const auto count = RenderPdfPages(c.file, pages, c.maxPages);
        EXPECT_FALSE(count.ok()) << c.what;
        // The error is only there to be read when the call failed.
        if (!count.ok()) {
            EXPECT_FALSE(count.error().message.empty()) << c.what;
        }
        // All cases share one folder, so a page left by one would also show up in those after it.
        EXPECT_EQ(fileCount(pages), 0u) << c.what;
    }
}

TEST_F(PdfPages, WritesOnlyIntoAPrivateFolderAndThroughNoLink)
{
    writePdf(pdf, {Shape::InchSquare, Shape::InchSquare});
    const fs::path doc(pdf.toStdString());

    // A folder others may enter, and a link to the private folder, are refused.
    const fs::path open = root / "open";
    fs::create_directory(open);
    fs::permissions(open,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    EXPECT_FALSE(RenderPdfPages(doc, open).ok());
    EXPECT_EQ(fileCount(open), 0u);
    const fs::path link = root / "link";
    fs::create_directory_symlink(pages, link);
    // The link leads to the folder that is accepted under its own name, so the link itself is the
    // reason for the refusal.
    EXPECT_FALSE(RenderPdfPages(doc, link).ok());
    EXPECT_EQ(fileCount(pages), 0u);

    // A name planted in the folder is not written through, and what was written is removed.
    const fs::path victim = root / "victim";
    std::ofstream(victim) << "keep";
    // The link sits at the second page's name, so that rendering can get past page 0 before it
    // fails.
    fs::create_symlink(victim, PageBitmapPath(pages, 1));
    EXPECT_FALSE(RenderPdfPages(doc, pages).ok());
    EXPECT_FALSE(fs::exists(PageBitmapPath(pages, 0)));
    // Four bytes is the length of "keep": the link's target was neither emptied nor overwritten.
    EXPECT_EQ(fs::file_size(victim), 4u);
}

TEST_F(PdfPages, RemovesThePagesItNames)
{
    writePdf(pdf, {Shape::InchSquare, Shape::InchSquare});
    ASSERT_TRUE(RenderPdfPages(fs::path(pdf.toStdString()), pages).ok());
    std::ofstream(pages / "other.txt") << "x";
    // Asks for three pages where two exist: the missing one does no harm, and other.txt stays
    // because its name is not that of a page.
    RemovePageBitmaps(pages, 3);
    EXPECT_EQ(fileCount(pages), 1u);
}

} // namespace norvelo::test
