// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/dib_image.h"
#include "whiteboard/packed_dib.h"
#include "whiteboard/page_import.h"
#include "whiteboard/printed_pages.h"
#include "whiteboard/test_bitmaps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// Takes real BMP files through the import of printed pages and looks at what is left on disk.
// Bitmaps are written into a private job folder, ConvertPrintedPage turns them into JPEG page
// images, and WriteWhiteboardDocument packs such an image into a document. Each test works under
// its own temporary root, which SetUp creates and TearDown deletes with all its contents.
struct PageImport : ::testing::Test {
    fs::path root;
    void SetUp() override
    {
        char name[] = "/tmp/norvelo_page_import_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(PageImport, APageBitmapBecomesItsJpegPageImage)
{
    const fs::path job = MakePrivateFolder(root, "import-").value();
    const auto image = [&](int i) { return PageImagePath(ImportFolders({}, job), i); };
    std::vector<std::uint8_t> shortFile = TestBmpFile(8, 8);
    // One byte short of the 14-byte file header plus the 40-byte info header.
    shortFile.resize(53);
    std::vector<std::uint8_t> broken = TestBmpFile(8, 8);
    // Byte 14 directly follows the file header and is the low byte of the DIB header's size field.
    broken[14] = 99; // no header size we read

    write(PageBitmapPath(job, 0), TestBmpFile(300, 200));
    write(PageBitmapPath(job, 1), shortFile);
    write(PageBitmapPath(job, 2), broken);

    EXPECT_TRUE(ConvertPrintedPage(job, 0));
    EXPECT_FALSE(fs::exists(PageBitmapPath(job, 0)));
    CDibImage page;
    ASSERT_EQ(page.LoadJpegFile(image(0)), 1);
    EXPECT_EQ(page.Width(), 300);
    EXPECT_EQ(page.Height(), 200);

    // A file too short for its headers stays in the folder, while the one at index 2 is deleted
    // although its conversion fails. Neither leaves a JPEG.
    EXPECT_FALSE(ConvertPrintedPage(job, 1)) << "shorter than its headers";
    EXPECT_TRUE(fs::exists(PageBitmapPath(job, 1)));
    EXPECT_FALSE(fs::exists(image(1)));

    EXPECT_FALSE(ConvertPrintedPage(job, 2)) << "does not convert";
    EXPECT_FALSE(fs::exists(PageBitmapPath(job, 2)));
    EXPECT_FALSE(fs::exists(image(2)));

    EXPECT_FALSE(ConvertPrintedPage(job, 3)) << "missing";

    RemovePageFolder(job);
    EXPECT_FALSE(fs::exists(job));
}

TEST_F(PageImport, TheDocumentIsPackedFromTheImportFolderNotFromThePagesOnScreen)
{
    const WhiteboardFolders shown = WhiteboardFolders::In(root / "data");
    fs::create_directories(shown.pageImages);
    ASSERT_EQ(CDibImage::SaveJpegFile(*CreateDib(50, 40, 24), 85, PageImagePath(shown, 0)), 1);
    const fs::path job = MakePrivateFolder(root, "import-").value();
    write(PageBitmapPath(job, 0), TestBmpFile(120, 90));
    ASSERT_TRUE(ConvertPrintedPage(job, 0));

    // The folders are mixed on purpose: the page comes from job, the document goes to
    // shown.myDocs. Packing uses up the page image but keeps the emptied job folder.
    const auto written = WriteWhiteboardDocument(ImportFolders(shown.myDocs, job), 1, u"New");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->pages, 1);
    EXPECT_EQ(written->path.parent_path(), shown.myDocs);
    EXPECT_TRUE(fs::exists(PageImagePath(shown, 0))) << "the page on screen stays";
    EXPECT_TRUE(fs::is_empty(job));
}

} // namespace

} // namespace norvelo::test
