// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/dib_image.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A folder that lives as long as the object and is removed with its contents, also when a failed
// ASSERT leaves the test early. The test's name is part of the path, so different tests do not
// share a folder.
class TempFolder {
public:
    TempFolder()
        : m_path(fs::temp_directory_path() /
                 ("norvelo_jpeg_" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path operator/(const char* name) const { return m_path / name; }

private:
    fs::path m_path;
};

// A 24-bit page with a smooth colour gradient and a few hard edges.
PackedDib gradient(int w, int h)
{
    // The third byte of each pixel jumps from 200 to 40 at half the width, which gives the hard
    // edge; the other two rise smoothly along x and y.
    PackedDib dib = *CreateDib(w, h, 24);
    const std::size_t stride = DibStride(w, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Pixels start right after the 40-byte header, since a 24-bit page has no colour table
            // here. Rows are stride bytes apart, as DIB rows are padded to a multiple of 4.
            std::uint8_t* px = dib.bytes.data() + 40 + stride * static_cast<std::size_t>(y) + 3 * x;
            px[0] = static_cast<std::uint8_t>(x * 255 / w);
            px[1] = static_cast<std::uint8_t>(y * 255 / h);
            px[2] = x < w / 2 ? 200 : 40;
        }
    return dib;
}

// Reads the three bytes in stored order, with y counting stored rows just as gradient does, so the
// two can be compared directly. It needs a 24-bit page and a point inside it; neither is checked.
std::array<int, 3> pixel(const PackedDib& dib, int x, int y)
{
    const auto h = *ReadDibHeader(dib.bytes);
    const std::uint8_t* px = dib.bytes.data() + 40 + DibStride(h.width, 24) * y + 3 * x;
    return {px[0], px[1], px[2]};
}

// A CMYK JPEG, which pages never are.
Bytes cmykJpeg()
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // libjpeg reports errors through this handler, so it must be set before the compressor is
    // created.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the output itself. The pointer and size are final only
    // after jpeg_finish_compress, and the caller must free the buffer.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so that has to be set first; CMYK input stays
    // CMYK in the file.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(8 * 4, 100);
    JSAMPROW rows[1] = {row.data()};
    // Each write advances next_scanline, which ends the loop; the same row serves for all 8 lines.
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The temporary stream closes at the end of the statement, so the whole file is written before a
// test loads it.
void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST(JpegPage, ColourPageComesBackAtItsSizeIn128ColoursOrFewer)
{
    TempFolder dir;
    const auto path = dir / "Norvelo0.jpg";
    const PackedDib page = gradient(400, 300);
    ASSERT_EQ(CDibImage::SaveJpegFile(page, kPageJpegQuality, path), 1);
    CDibImage image;
    ASSERT_EQ(image.LoadFile(path), 1) << image.LastError();
    EXPECT_EQ(image.Width(), 400);
    EXPECT_EQ(image.Height(), 300);
    EXPECT_EQ(image.BitCount(), 24);
    // A set keeps each colour once, so its size is the number of different colours in the page.
    std::set<std::array<int, 3>> colours;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            colours.insert(pixel(image.Dib(), x, y));
    EXPECT_LE(colours.size(), 128u);
    // Quantised and dithered, each pixel stays near what was saved.
    for (auto [x, y] : {std::pair{10, 10}, {100, 250}, {300, 50}, {390, 290}}) {
        const auto want = pixel(page, x, y);
        const auto got = pixel(image.Dib(), x, y);
        // The points lie well away from the edge at x = 200. At (100, 250) the saved bytes are 100
        // * 255 / 400 = 63, 250 * 255 / 300 = 212, and 200; each may move by up to 48.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[k], 48) << x << "," << y;
    }
}

TEST(JpegPage, GreyPageComesBackAsEightBitsWithAGreyTable)
{
    PackedDib grey = *CreateDib(64, 32, 8);
    for (std::size_t i = 40 + 1024; i < grey.bytes.size(); ++i)
        grey.bytes[i] = static_cast<std::uint8_t>(i * 7);
    // Our encoder writes colour JPEGs; a grey one comes from elsewhere.
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = 64;
    c.image_height = 32;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(64, 0x60);
    JSAMPROW rows[1] = {row.data()};
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    const Bytes bytes(out, out + size);
    std::free(out);

    CDibImage image;
    ASSERT_EQ(image.LoadJpegMemory(bytes), 1) << image.LastError();
    EXPECT_EQ(image.BitCount(), 8);
    EXPECT_EQ(DibColorTable(image.Dib().bytes).size(), 256u);
    // The pixels follow the 40-byte header and a table of 256 entries of 4 bytes, 1024 in all.
    // JPEG is lossy, so a difference of 2 is allowed.
    EXPECT_NEAR(image.Dib().bytes[40 + 1024 + 5], 0x60, 2);
}

TEST(JpegPage, OnlyJpgNamesAreLoaded)
{
    TempFolder dir;
    const Bytes bytes = CDibImage::EncodeJpeg(gradient(16, 16), kPageJpegQuality);
    ASSERT_FALSE(bytes.empty());
    // All four files hold the same valid JPEG, so only the name can decide: case is ignored, but
    // .jpeg is refused.
    for (const char* name : {"a.jpg", "B.JPG", "c.jpeg", "d.png"})
        writeFile(dir / name, bytes);
    CDibImage image;
    EXPECT_EQ(image.LoadFile(dir / "a.jpg"), 1);
    EXPECT_EQ(image.LoadFile(dir / "B.JPG"), 1);
    EXPECT_EQ(image.LoadFile(dir / "c.jpeg"), 0);
    EXPECT_EQ(image.LoadFile(dir / "d.png"), 0);
    EXPECT_EQ(image.LoadFile(dir / "missing.jpg"), 0);
}

TEST(JpegPage, UnsafeOrBrokenInputIsRefused)
{
    const Bytes good = CDibImage::EncodeJpeg(gradient(16, 16), kPageJpegQuality);
    // The frame header's height and width, big-endian after the SOF0 marker's length and
    // precision: a page declaring 65,500 x 65,500 pixels.
    Bytes huge = good;
    // In the frame header, the height is at i + 5 and i + 6 and the width at i + 7 and i + 8;
    // 0xFFDC is 65,500. The loop bound keeps i + 8 inside the buffer.
    for (std::size_t i = 0; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xFF;
            huge[i + 6] = huge[i + 8] = 0xDC;
            break;
        }
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"65,500 x 65,500", huge},
        {"CMYK", cmykJpeg()},
        {"not a JPEG", Bytes(100, 0x42)},
        {"header only", Bytes(good.begin(), good.begin() + 20)},
    };
    for (const Case& c : cases) {
        CDibImage image;
        // A small known image is put in first, so that a failed load which replaced or cleared it
        // would show in the width.
        ASSERT_EQ(image.Create(2, 2, 24), 1);
        EXPECT_EQ(image.LoadJpegMemory(c.bytes), 0) << c.name;
        EXPECT_EQ(image.Width(), 2) << c.name << ": the previous image stays";
        EXPECT_FALSE(image.LastError().empty()) << c.name;
    }
}

TEST(JpegPage, AFailedSaveLeavesNoFile)
{
    TempFolder dir;
    // JPEG quality ends at 100, so 101 must be refused before a file appears.
    EXPECT_EQ(CDibImage::SaveJpegFile(gradient(8, 8), 101, dir / "q.jpg"), 0);
    EXPECT_FALSE(fs::exists(dir / "q.jpg"));
    EXPECT_EQ(CDibImage::SaveJpegFile(PackedDib{}, 85, dir / "empty.jpg"), 0);
    EXPECT_EQ(CDibImage::SaveJpegFile(gradient(8, 8), 85, dir / "no" / "such" / "x.jpg"), 0);
    // A page that is replaced is either the old or the new one.
    ASSERT_EQ(CDibImage::SaveJpegFile(gradient(8, 8), 85, dir / "p.jpg"), 1);
    // Counts everything in the folder: a leftover temporary file, or one from the refused saves
    // above, would make more than one entry.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e :
         fs::directory_iterator(fs::path(dir / "p.jpg").parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}

} // namespace

} // namespace norvelo::test
