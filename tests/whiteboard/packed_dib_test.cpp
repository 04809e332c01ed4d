// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/wire.h"
#include "whiteboard/packed_dib.h"

#include <gtest/gtest.h>

#include <fstream>

namespace norvelo::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small bitmaps in memory, byte by byte, and feeds them to the reading, creating,
// converting and resizing of packed bitmaps. The defaults here describe a valid bitmap of 4 by 2
// pixels at 24 bits, and a test changes the fields it is about. The dib helper turns the fields
// into header, colour table and pixels, and bmpFile puts a file header in front. Sizes of table
// and pixels are passed separately from the fields, so a header can claim more than the data
// holds.
struct HeaderFields {
    std::uint32_t size = 40;
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
};

// A bitmap with an information header, a colour table of `tableEntries` and `pixelBytes`.
Bytes dib(const HeaderFields& f, std::size_t tableEntries, std::size_t pixelBytes)
{
    // The defaults with 24 pixel bytes give 40 + 0 + 24 = 64 bytes. Fields not stored below stay
    // zero.
    Bytes b(f.size + tableEntries * 4 + pixelBytes, 0);
    wire::storeU32(b.data(), f.size);
    wire::storeU32(b.data() + 4, static_cast<std::uint32_t>(f.width));
    // The cast keeps the bits of a negative height, so -2 is stored as 0xFFFFFFFE and reads back
    // as -2.
    wire::storeU32(b.data() + 8, static_cast<std::uint32_t>(f.height));
    wire::storeU16(b.data() + 12, f.planes);
    wire::storeU16(b.data() + 14, f.bits);
    wire::storeU32(b.data() + 16, f.compression);
    wire::storeU32(b.data() + 32, f.colorsUsed);
    return b;
}

Bytes bmpFile(const Bytes& body)
{
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    // The size field counts the 14 bytes of this header as well. The offset to the pixels stays
    // zero, and files built this way are still accepted.
    wire::storeU32(file.data() + 2, static_cast<std::uint32_t>(14 + body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST(BmpFile, HeadersAreCheckedBeforeTheBitmapIsKept)
{
    struct Case {
        const char* name;
        Bytes file;
        bool accepted;
    };
    HeaderFields ok;
    // Rows are padded to four bytes: 4 pixels of 24 bits are 12 bytes, so two rows take 24.
    const std::size_t rows24 = DibStride(4, 24) * 2;
    // Changes a copy, so one case cannot affect the next.
    auto with = [&](auto change) {
        HeaderFields f = ok;
        change(f);
        return f;
    };
    // Most refused cases differ from a good file in a single point. In the last one the header
    // leaves the colour count at 0, which at 8 bits means 256 entries or 1,024 bytes, while just 8
    // bytes follow the header.
    const Case cases[] = {
        {"24-bit", bmpFile(dib(ok, 0, rows24)), true},
        {"top-down", bmpFile(dib(with([](HeaderFields& f) { f.height = -2; }), 0, rows24)), true},
        {"8-bit, 16 colours used",
         bmpFile(dib(with([](HeaderFields& f) {
                         // The table has 16 entries, so the pixels start 64 bytes after the header
                         // and not 1,024.
                         f.bits = 8;
                         f.colorsUsed = 16;
                     }),
                     16, DibStride(4, 8) * 2)),
         true},
        {"v5 header", bmpFile(dib(with([](HeaderFields& f) { f.size = 124; }), 0, rows24)), true},
        {"not BM",
         [&] {
             Bytes b = bmpFile(dib(ok, 0, rows24));
             b[0] = 'X';
             return b;
         }(),
         false},
        {"file header only", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"header size 41", bmpFile(dib(with([](HeaderFields& f) { f.size = 41; }), 0, rows24)),
         false},
        {"pixels cut short", bmpFile(dib(ok, 0, rows24 - 1)), false},
        {"width 0", bmpFile(dib(with([](HeaderFields& f) { f.width = 0; }), 0, rows24)), false},
        {"negative width", bmpFile(dib(with([](HeaderFields& f) { f.width = -4; }), 0, rows24)),
         false},
        {"height 0", bmpFile(dib(with([](HeaderFields& f) { f.height = 0; }), 0, rows24)), false},
        {"65,500 wide",
         bmpFile(dib(with([](HeaderFields& f) {
                         // The buffer holds the full row of 196,500 bytes, so the width is the
                         // reason for the refusal and not missing data.
                         f.width = 65500;
                         f.height = 1;
                     }),
                     0, DibStride(65500, 24))),
         false},
        {"two planes", bmpFile(dib(with([](HeaderFields& f) { f.planes = 2; }), 0, rows24)), false},
        {"7 bits", bmpFile(dib(with([](HeaderFields& f) { f.bits = 7; }), 0, rows24)), false},
        {"run-length compressed",
         bmpFile(dib(with([](HeaderFields& f) { f.compression = 1; }), 0, rows24)), false},
        {"4-bit naming 17 colours",
         bmpFile(dib(with([](HeaderFields& f) {
                         // Four bits can tell 16 colours apart. The table really has 17 entries,
                         // so the count is refused and not the length.
                         f.bits = 4;
                         f.colorsUsed = 17;
                     }),
                     17, DibStride(4, 4) * 2)),
         false},
        {"colour table past the end",
         bmpFile(dib(with([](HeaderFields& f) { f.bits = 8; }), 0, DibStride(4, 8) * 2)), false},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseBmpFile(c.file);
        EXPECT_EQ(parsed.has_value(), c.accepted) << c.name;
        if (parsed) {
            // What is kept is the file without its 14-byte file header.
            EXPECT_EQ(parsed->bytes, Bytes(c.file.begin() + 14, c.file.end())) << c.name;
        }
    }
}

TEST(BmpFile, LoadsFromAFileWithANonAsciiName)
{
    const auto path = std::filesystem::temp_directory_path() / "norvelo_ページ_test.bmp";
    const Bytes file = bmpFile(dib(HeaderFields{}, 0, DibStride(4, 24) * 2));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
    const auto loaded = LoadBmpFile(path);
    // Removed before the checks, so a failing one leaves no file behind, and the last check finds
    // the file missing.
    std::filesystem::remove(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ReadDibHeader(loaded->bytes)->width, 4);
    EXPECT_FALSE(LoadBmpFile(path));
}

TEST(PackedDib, ColourCountFollowsTheHeader)
{
    HeaderFields f;
    f.bits = 8;
    f.colorsUsed = 16;
    // A count in the header wins over the bit depth; with 0 the depth decides, so 8 bits give 256.
    EXPECT_EQ(DibNumColors(*ReadDibHeader(dib(f, 16, 8))), 16u);
    f.colorsUsed = 0;
    EXPECT_EQ(DibNumColors(*ReadDibHeader(dib(f, 256, 8))), 256u);
    f.bits = 24;
    EXPECT_EQ(DibNumColors(*ReadDibHeader(dib(f, 0, 24))), 0u);
    f.bits = 1;
    // Two colours of four bytes each.
    EXPECT_EQ(DibPaletteSize(*ReadDibHeader(dib(f, 2, 8))), 8u);
}

TEST(PackedDib, CreateGivesAGreyTableToEightBitImages)
{
    const auto grey = CreateDib(3, 2, 8);
    ASSERT_TRUE(grey);
    EXPECT_TRUE(DibIsValid(grey->bytes));
    const auto table = DibColorTable(grey->bytes);
    ASSERT_EQ(table.size(), 256u);
    // Entry 0x80 has 0x80 in red, green and blue, and the table is returned with full alpha.
    EXPECT_EQ(table[0x80], 0xFF808080u);
    // Header, 256 entries of four bytes, and two rows of 3 pixels padded to 4 bytes: 1,072 in all.
    EXPECT_EQ(grey->bytes.size(), 40u + 1024 + 4 * 2);
    EXPECT_FALSE(CreateDib(3, 2, 16));
    EXPECT_FALSE(CreateDib(0, 2, 24));
}

TEST(PackedDib, RgbRowsOfEveryDepthRunTopDown)
{
    // A one-bit image 10 pixels wide gives 10 pixels a row, taken most significant bit first,
    // the top row from the last stored row.
    HeaderFields f;
    f.bits = 1;
    f.width = 10;
    f.height = 2;
    // Ten bits need two bytes, padded to four, so two rows take 8. The table fills bytes 40 to 47,
    // and the stored rows start at 48 and 52.
    Bytes one = dib(f, 2, 8);
    // A table entry is stored blue first, and entry 1 starts at byte 44.
    one[40 + 4] = 0xFF;            // entry 1 blue
    one[40 + 8 + 4] = 0b1000'0000; // stored row 1 = top row: first pixel colour 1
    std::vector<std::uint8_t> rgb(10 * 2 * 3);
    ASSERT_TRUE(DibToRgbRows(one, rgb));
    // The output is red, green, blue, so index 2 is the blue of the first pixel.
    EXPECT_EQ(rgb[2], 0xFF);
    EXPECT_EQ(rgb[3 + 2], 0);
    // A row of 10 pixels takes 30 output bytes, so the bottom row starts at 30.
    EXPECT_EQ(rgb[30 + 2], 0); // bottom row all colour 0

    // 16 bits: 5-5-5 with 0, 1, 30 and 31 expanded to 0, 16, 248 and 255.
    f = HeaderFields{};
    f.bits = 16;
    f.width = 2;
    f.height = 1;
    Bytes sixteen = dib(f, 0, 4);
    // Red lies in the highest of the three fields: this pixel is red 31, green 1, blue 0 and
    // becomes 255, 16, 0. The next has red 30 alone and becomes 248, 0, 0.
    wire::storeU16(sixteen.data() + 40, (31 << 10) | (1 << 5) | 0);
    wire::storeU16(sixteen.data() + 42, (30 << 10));
    rgb.assign(6, 0);
    ASSERT_TRUE(DibToRgbRows(sixteen, rgb));
    EXPECT_EQ(rgb, (Bytes{255, 16, 0, 248, 0, 0}));

    // 32 bits: blue, green, red and an ignored byte.
    f.bits = 32;
    // Width 2 and height 1 still hold from the 16-bit case, and rgb still has its 6 bytes.
    Bytes thirtyTwo = dib(f, 0, 8);
    const std::uint8_t px[8] = {1, 2, 3, 99, 4, 5, 6, 99};
    std::copy(std::begin(px), std::end(px), thirtyTwo.begin() + 40);
    ASSERT_TRUE(DibToRgbRows(thirtyTwo, rgb));
    EXPECT_EQ(rgb, (Bytes{3, 2, 1, 6, 5, 4}));

    // An eight-bit image with 16 colours used: the pixels follow the short table.
    f.bits = 8;
    f.colorsUsed = 16;
    f.width = 1;
    Bytes eight = dib(f, 16, 4);
    eight[40 + 5 * 4 + 1] = 200; // entry 5 green
    // The pixel comes right after the 16 entries, at byte 104. Its value 5 picks the entry whose
    // green was set above.
    eight[40 + 16 * 4] = 5;
    rgb.assign(3, 0);
    ASSERT_TRUE(DibToRgbRows(eight, rgb));
    EXPECT_EQ(rgb, (Bytes{0, 200, 0}));
}

TEST(PackedDib, ResizeTakesTheNearestPixels)
{
    // 24 bits, 3 x 1: blue values 10, 20, 30.
    HeaderFields f;
    f.width = 3;
    f.height = 1;
    // Three pixels are 9 bytes, padded to 12; their blue bytes are at 40, 43 and 46.
    Bytes src = dib(f, 0, DibStride(3, 24));
    src[40] = 10;
    src[43] = 20;
    src[46] = 30;
    const auto one = ResizeDib(src, 1, 1);
    ASSERT_TRUE(one);
    // A single column would make the divisor of the column rule below zero, so this width needs
    // its own answer.
    EXPECT_EQ(one->bytes[40], 10); // column 0
    const auto five = ResizeDib(src, 5, 2);
    ASSERT_TRUE(five);
    EXPECT_EQ(ReadDibHeader(five->bytes)->width, 5);
    // Columns j * 2 / 4: 0, 0, 1, 1, 2.
    const std::uint8_t* row = five->bytes.data() + 40;
    EXPECT_EQ(row[0], 10);
    EXPECT_EQ(row[3], 10);
    EXPECT_EQ(row[6], 20);
    EXPECT_EQ(row[9], 20);
    EXPECT_EQ(row[12], 30);

    // Four bits are repacked, high nibble first: columns 0, 0, 1 of (3, A).
    f.bits = 4;
    f.width = 2;
    Bytes packed = dib(f, 16, 4);
    // The pixels follow the 16 table entries, 64 bytes after the header.
    packed[40 + 64] = 0x3A;
    const auto wide = ResizeDib(packed, 3, 1);
    ASSERT_TRUE(wide);
    // Columns j * 1 / 2 give 3, 3, A. Two pixels share a byte, so the third stands in the high
    // half of the next one and the low half stays 0.
    EXPECT_EQ(wide->bytes[40 + 64], 0x33);
    EXPECT_EQ(wide->bytes[40 + 65], 0xA0);
    f.bits = 16;
    // Resizing refuses 16 bits, although DibToRgbRows reads that depth.
    EXPECT_FALSE(ResizeDib(dib(f, 0, 4), 1, 1));
}

TEST(PackedDib, PagesAreClampedToSixteenHundredPerSide)
{
    auto sized = [](int w, int h) {
        return ReadDibHeader(LimitDibSize(*CreateDib(w, h, 8)).bytes);
    };
    const PackedDib square = *CreateDib(1600, 1600, 8);
    // Exactly 1600 is within the limit, and the bitmap comes back byte for byte the same.
    EXPECT_EQ(LimitDibSize(square).bytes, square.bytes);
    EXPECT_EQ(sized(1601, 100)->width, 1600);
    EXPECT_EQ(sized(1601, 100)->height, 100);
    // Each side is cut to the limit by itself, so 1700 by 2200 becomes 1600 by 1600 and the
    // proportions are not kept.
    EXPECT_EQ(sized(1700, 2200)->width, 1600);
    EXPECT_EQ(sized(1700, 2200)->height, 1600);
    // An empty bitmap has no header to read and comes back empty.
    EXPECT_TRUE(LimitDibSize(PackedDib{}).empty());
}

} // namespace

} // namespace norvelo::test
