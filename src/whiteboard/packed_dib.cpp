// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/packed_dib.h"

#include "platform/data_folder.h"
#include "protocol/wire.h"

#include <algorithm>
#include <cstring>

namespace norvelo {

namespace {

// Reads, checks, creates, converts and scales uncompressed bitmaps held as one block: header,
// optional colour table, then rows padded to four bytes. ReadDibHeader only decodes fields;
// DibIsValid enforces the limits that conversion and scaling rely on before they index pixels.
// Rows may be stored bottom-up or, with a negative height, top-down, and storedRow hides the
// difference. The BMP functions take off or build the file header in front of the same block.
constexpr std::size_t kFileHeaderSize = 14;

bool knownHeaderSize(std::uint32_t size)
{
    // The two larger sizes share the info header's branch in ReadDibHeader, so only the leading
    // fields common to them are used.
    return size == kCoreHeaderSize || size == kInfoHeaderSize || size == 108 || size == 124;
}

bool knownDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

int absHeight(const DibHeader& h)
{
    return h.height < 0 ? -h.height : h.height;
}

// Row `top` counted from the top of the image, as an index into the stored rows.
int storedRow(const DibHeader& h, int top)
{
    // At height 10 the top row is stored row 9; at height -10 it is stored row 0.
    return h.height < 0 ? top : absHeight(h) - 1 - top;
}

std::uint32_t pixelAt(const std::uint8_t* row, int x, int bits)
{
    switch (bits) {
    case 1:
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        // An even x is in the high half of the byte: x = 3 reads the low four bits of byte 1.
        return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
    case 8:
        return row[x];
    default:
        return 0;
    }
}

void setPixel(std::uint8_t* row, int x, int bits, std::uint32_t v)
{
    switch (bits) {
    case 1: {
        const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
        // Changes a single bit, since eight pixels share the byte.
        row[x / 8] = static_cast<std::uint8_t>(v ? row[x / 8] | mask : row[x / 8] & ~mask);
        break;
    }
    case 4: {
        const int shift = x % 2 == 0 ? 4 : 0;
        row[x / 2] =
            static_cast<std::uint8_t>((row[x / 2] & ~(0x0F << shift)) | ((v & 0x0F) << shift));
        break;
    }
    case 8:
        row[x] = static_cast<std::uint8_t>(v);
        break;
    default:
        break;
    }
}

// Widens a 5-bit channel to a byte with 8 * v + 8, so 2 gives 24 and 30 gives 248. The ends need
// their own cases: the formula would turn 0 into 8, and 31 into 256, which wraps to 0 in a byte.
std::uint8_t expand5(std::uint32_t v)
{
    if (v == 0)
        return 0;
    if (v == 1)
        return 16;
    if (v == 31)
        return 255;
    return static_cast<std::uint8_t>(8 * v + 8);
}

} // namespace

std::optional<DibHeader> ReadDibHeader(std::span<const std::uint8_t> dib)
{
    if (dib.size() < 4)
        return std::nullopt;
    DibHeader h;
    h.headerSize = wire::loadU32(dib.data());
    // A known size that fits the data keeps the fixed-offset loads below inside it.
    if (!knownHeaderSize(h.headerSize) || dib.size() < h.headerSize)
        return std::nullopt;
    const std::uint8_t* p = dib.data();
    if (h.headerSize == kCoreHeaderSize) {
        // Sizes in the core header are unsigned, so such a bitmap cannot be top-down. It has no
        // compression or colour count to load.
        h.width = wire::loadU16(p + 4);
        h.height = wire::loadU16(p + 6);
        h.planes = wire::loadU16(p + 8);
        h.bitCount = wire::loadU16(p + 10);
        return h;
    }
    h.width = static_cast<std::int32_t>(wire::loadU32(p + 4));
    h.height = static_cast<std::int32_t>(wire::loadU32(p + 8));
    h.planes = wire::loadU16(p + 12);
    h.bitCount = wire::loadU16(p + 14);
    h.compression = wire::loadU32(p + 16);
    h.colorsUsed = wire::loadU32(p + 32);
    return h;
}

std::size_t DibStride(std::int64_t width, int bits)
{
    // Rounds a row up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, and 271 / 32 gives
    // 8 words or 32 bytes.
    return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

std::uint32_t DibNumColors(const DibHeader& h)
{
    // An explicit count wins over the depth. It comes straight from the header; DibIsValid is what
    // holds it to the range of the depth.
    if (h.headerSize != kCoreHeaderSize && h.colorsUsed != 0)
        return h.colorsUsed;
    switch (h.bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

std::uint32_t DibPaletteSize(const DibHeader& h)
{
    // A core table has three bytes per colour, the others four: 16 colours take 48 or 64 bytes.
    return DibNumColors(h) * (h.headerSize == kCoreHeaderSize ? 3 : 4);
}

std::size_t DibBitsOffset(const DibHeader& h)
{
    return std::size_t{h.headerSize} + DibPaletteSize(h);
}

bool DibIsValid(std::span<const std::uint8_t> dib)
{
    const auto h = ReadDibHeader(dib);
    if (!h || h->planes != 1 || !knownDepth(h->bitCount) || h->compression != 0)
        return false;
    // The lower bound on the height is tested before absHeight is called, so the negation there
    // cannot overflow.
    if (h->width < 1 || h->width > kMaxDibSide || h->height == 0 || h->height < -kMaxDibSide ||
        h->height > kMaxDibSide)
        return false;
    if (std::uint64_t(h->width) * std::uint64_t(absHeight(*h)) > kMaxDibPixels)
        return false;
    // Only indexed depths have a table, and it cannot name more colours than the depth can.
    if (h->headerSize != kCoreHeaderSize && h->colorsUsed != 0 &&
        (h->bitCount > 8 || h->colorsUsed > (1u << h->bitCount)))
        return false;
    // Comes last, when the limits above keep the sum small. For 10 x 2 pixels at 24 bits with a
    // 40-byte header it is 40 + 32 * 2 = 104 bytes; longer data is accepted too.
    const std::uint64_t need =
        DibBitsOffset(*h) + std::uint64_t(DibStride(h->width, h->bitCount)) * absHeight(*h);
    return need <= dib.size();
}

std::vector<std::uint32_t> DibColorTable(std::span<const std::uint8_t> dib)
{
    const auto h = ReadDibHeader(dib);
    if (!h)
        return {};
    const std::uint32_t n = DibNumColors(*h);
    const std::size_t entry = h->headerSize == kCoreHeaderSize ? 3 : 4;
    // Depths without a table and a table that runs past the data both give an empty result.
    if (n == 0 || h->headerSize + n * entry > dib.size())
        return {};
    std::vector<std::uint32_t> table(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = dib.data() + h->headerSize + i * entry;
        // Entries are stored blue, green, red and come out as 0xFFRRGGBB: the bytes 0x10 0x20 0x30
        // give 0xFF302010.
        table[i] = 0xFF000000u | (std::uint32_t{e[2]} << 16) | (std::uint32_t{e[1]} << 8) | e[0];
    }
    return table;
}

std::optional<PackedDib> CreateDib(int width, int height, int bits)
{
    if ((bits != 8 && bits != 24) || width < 1 || height < 1 || width > kMaxDibSide ||
        height > kMaxDibSide)
        return std::nullopt;
    const std::size_t stride = DibStride(width, bits);
    const std::size_t table = bits == 8 ? 1024 : 0;
    PackedDib dib;
    // The zero fill also sets the header fields not written below, compression among them, and
    // makes the image black at both depths.
    dib.bytes.assign(kInfoHeaderSize + table + stride * static_cast<std::size_t>(height), 0);
    std::uint8_t* p = dib.bytes.data();
    wire::storeU32(p, kInfoHeaderSize);
    wire::storeU32(p + 4, static_cast<std::uint32_t>(width));
    // Positive, so the rows are bottom-up; decodeJpeg places its rows on that basis.
    wire::storeU32(p + 8, static_cast<std::uint32_t>(height));
    wire::storeU16(p + 12, 1);
    wire::storeU16(p + 14, static_cast<std::uint16_t>(bits));
    wire::storeU32(p + 20, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
    wire::storeU32(p + 32, bits == 8 ? 256 : 0);
    for (std::size_t i = 0; i < table / 4; ++i) {
        std::uint8_t* e = p + kInfoHeaderSize + i * 4;
        // Index i stands for grey level i, so grey samples can be stored as pixels unchanged.
        e[0] = e[1] = e[2] = static_cast<std::uint8_t>(i);
    }
    return dib;
}

bool DibToRgbRows(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out)
{
    const auto h = ReadDibHeader(dib);
    return h && DibToRgbRows(dib, out, 0, absHeight(*h));
}

bool DibToRgbRows(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out, int firstRow,
                  int rowCount)
{
    if (!DibIsValid(dib))
        return false;
    const DibHeader h = *ReadDibHeader(dib);
    const int w = h.width;
    // Subtracting rowCount instead of adding it to firstRow avoids an overflow with large
    // arguments. A rowCount of 0 passes and writes nothing.
    if (firstRow < 0 || rowCount < 0 || firstRow > absHeight(h) - rowCount ||
        out.size() < std::size_t(w) * rowCount * 3)
        return false;
    const std::vector<std::uint32_t> table = DibColorTable(dib);
    const std::size_t stride = DibStride(w, h.bitCount);
    const std::uint8_t* bits = dib.data() + DibBitsOffset(h);
    for (int k = 0; k < rowCount; ++k) {
        const int r = firstRow + k;
        const std::uint8_t* src = bits + stride * storedRow(h, r);
        std::uint8_t* dst = out.data() + std::size_t(k) * w * 3;
        if (h.bitCount == 24) {
            // The common depth of pages, without the per-pixel dispatch.
            for (int x = 0; x < w; ++x, dst += 3, src += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
            continue;
        }
        for (int x = 0; x < w; ++x, dst += 3) {
            switch (h.bitCount) {
            case 1:
            case 4:
            case 8: {
                const std::uint32_t i = pixelAt(src, x, h.bitCount);
                // A table may hold fewer colours than the depth can index; with 10 entries, index
                // 12 becomes black.
                const std::uint32_t c = i < table.size() ? table[i] : 0;
                dst[0] = static_cast<std::uint8_t>(c >> 16);
                dst[1] = static_cast<std::uint8_t>(c >> 8);
                dst[2] = static_cast<std::uint8_t>(c);
                break;
            }
            case 16: {
                // Five bits per channel with red on top, the highest bit unused: 0x7C00 becomes
                // 255, 0, 0.
                const std::uint32_t v = wire::loadU16(src + 2 * x);
                dst[0] = expand5((v >> 10) & 31);
                dst[1] = expand5((v >> 5) & 31);
                dst[2] = expand5(v & 31);
                break;
            }
            case 24:
            case 32: {
                // The step is 4 bytes at 32 bits, and the fourth byte is ignored.
                const std::uint8_t* s = src + x * (h.bitCount / 8);
                dst[0] = s[2];
                dst[1] = s[1];
                dst[2] = s[0];
                break;
            }
            default:
                return false;
            }
        }
    }
    return true;
}

// Scales by picking source pixels and never blends them, so palette indices stay valid with the
// copied colour table. 16 and 32 bits are refused, as pixelAt and setPixel do not handle them.
std::optional<PackedDib> ResizeDib(std::span<const std::uint8_t> dib, int width, int height)
{
    if (!DibIsValid(dib) || width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide)
        return std::nullopt;
    const DibHeader h = *ReadDibHeader(dib);
    const int bits = h.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return std::nullopt;
    const int srcW = h.width;
    const int srcH = absHeight(h);
    const std::size_t srcStride = DibStride(srcW, bits);
    const std::size_t dstStride = DibStride(width, bits);
    const std::size_t offset = DibBitsOffset(h);
    PackedDib out;
    out.bytes.assign(offset + dstStride * static_cast<std::size_t>(height), 0);
    // Takes over the header and colour table unchanged; only the size fields are patched
    // afterwards.
    std::memcpy(out.bytes.data(), dib.data(), offset);
    std::uint8_t* p = out.bytes.data();
    if (h.headerSize == kCoreHeaderSize) {
        wire::storeU16(p + 4, static_cast<std::uint16_t>(width));
        wire::storeU16(p + 6, static_cast<std::uint16_t>(height));
    } else {
        wire::storeU32(p + 4, static_cast<std::uint32_t>(width));
        // The copy is stored bottom-up whatever the source was.
        wire::storeU32(p + 8, static_cast<std::uint32_t>(height));
        wire::storeU32(p + 20, static_cast<std::uint32_t>(dstStride * height));
    }
    const std::uint8_t* srcBits = dib.data() + offset;
    std::uint8_t* dstBits = p + offset;
    for (int k = 0; k < height; ++k) {
        // Takes the last source row covered by the target row: from 10 rows to 4 the picks are 1,
        // 4, 6 and 9. When enlarging, the quotient can be 0 and max keeps the row from becoming
        // -1: from 2 rows to 5 the picks are 0, 0, 0, 0 and 1.
        const int fromTop =
            std::max(0, static_cast<int>((std::int64_t(k) + 1) * srcH / height) - 1);
        const std::uint8_t* src = srcBits + srcStride * storedRow(h, fromTop);
        std::uint8_t* dst = dstBits + dstStride * (height - 1 - k);
        for (int j = 0; j < width; ++j) {
            // Maps the first and last columns onto the first and last: from 10 columns to 4 the
            // picks are 0, 3, 6 and 9. A width of 1 would divide by zero, so it takes column 0.
            const int col =
                width == 1 ? 0 : static_cast<int>(std::int64_t(j) * (srcW - 1) / (width - 1));
            if (bits == 24)
                std::memcpy(dst + 3 * j, src + 3 * col, 3);
            else
                setPixel(dst, j, bits, pixelAt(src, col, bits));
        }
    }
    return out;
}

PackedDib LimitDibSize(PackedDib dib)
{
    const auto h = ReadDibHeader(dib.bytes);
    if (!h)
        return {};
    if (h->width <= kMaxPageSide && absHeight(*h) <= kMaxPageSide)
        return dib;
    // Each side is capped on its own, so a page twice too wide but low enough is squeezed to half
    // its width and keeps its height.
    auto resized = ResizeDib(dib.bytes, std::min(h->width, kMaxPageSide),
                             std::min(absHeight(*h), kMaxPageSide));
    // An empty bitmap stands for failure, for example an oversized 16-bit or 32-bit page, which
    // ResizeDib refuses.
    return resized ? std::move(*resized) : PackedDib{};
}

std::optional<PackedDib> ParseBmpFile(std::span<const std::uint8_t> file)
{
    if (file.size() < kFileHeaderSize || file[0] != 'B' || file[1] != 'M')
        return std::nullopt;
    // The size and pixel offset in the file header are not consulted; the pixels are taken to
    // follow the colour table directly.
    const auto dib = file.subspan(kFileHeaderSize);
    if (!DibIsValid(dib))
        return std::nullopt;
    return PackedDib{{dib.begin(), dib.end()}};
}

std::optional<PackedDib> LoadBmpFile(const std::filesystem::path& path)
{
    // The largest bitmap we accept, with its headers and a full colour table: anything bigger is
    // refused before it is read.
    constexpr std::uintmax_t kMaxBmpFileBytes = kFileHeaderSize + 124 + 1024 + kMaxDibPixels * 4;
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxBmpFileBytes)
        return std::nullopt;
    FileContents contents = ReadWholeFile(path);
    if (contents.status != ReadStatus::Ok)
        return std::nullopt;
    return ParseBmpFile(contents.bytes);
}

std::optional<std::array<std::uint8_t, kBmpFileHeaderSize>> BmpFileHeader(const PackedDib& dib)
{
    const auto h = ReadDibHeader(dib.span());
    if (!h || !DibIsValid(dib.span()))
        return std::nullopt;
    std::array<std::uint8_t, kBmpFileHeaderSize> header{};
    header[0] = 'B';
    header[1] = 'M';
    wire::storeU32(header.data() + 2,
                   static_cast<std::uint32_t>(kBmpFileHeaderSize + dib.bytes.size()));
    // Counted from the start of the file: a 24-bit bitmap with a 40-byte header and no table has
    // its pixels at 14 + 40 = 54.
    wire::storeU32(header.data() + 10,
                   static_cast<std::uint32_t>(kBmpFileHeaderSize + DibBitsOffset(*h)));
    return header;
}

} // namespace norvelo
