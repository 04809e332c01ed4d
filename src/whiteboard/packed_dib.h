// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Packed device-independent bitmaps: a 40-byte information header (or a 12-byte core header in
// bitmaps from elsewhere), the colour table, then the pixel rows bottom row first, each padded to
// a multiple of 4 bytes. Whiteboard pages and the contact's video window keep images this way.
//
// Every function that reads a bitmap from outside checks it first (DibIsValid): a bitmap that
// passes has a known header, sane sizes and all its pixels inside the block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

struct PackedDib {
    std::vector<std::uint8_t> bytes;

    bool empty() const { return bytes.empty(); }
    std::span<const std::uint8_t> span() const { return bytes; }
};

inline constexpr std::uint32_t kInfoHeaderSize = 40;
inline constexpr std::uint32_t kCoreHeaderSize = 12;
// Page images never exceed this many pixels a side.
inline constexpr int kMaxPageSide = 1600;
// Bounds for bitmaps read from outside, checked before anything is allocated for them.
inline constexpr int kMaxDibSide = 16384;
inline constexpr std::uint64_t kMaxDibPixels = 40'000'000;

// The header fields the rest of the code needs, from either header kind.
struct DibHeader {
    std::uint32_t headerSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative for top-down rows
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
};

std::optional<DibHeader> ReadDibHeader(std::span<const std::uint8_t> dib);
// A header of a kind we read (12, 40, 108 or 124 bytes), uncompressed, one plane, a depth of
// 1, 4, 8, 16, 24 or 32 bits, 1..kMaxDibSide pixels a side, a colour count within the depth,
// and the colour table and every pixel row inside `dib`.
bool DibIsValid(std::span<const std::uint8_t> dib);

// Bytes of one pixel row, padded to 4.
std::size_t DibStride(std::int64_t width, int bits);

// Number of colour-table entries: the colours-used field of an information header when it is
// not 0, else 2, 16 or 256 for 1, 4 and 8 bits, none for other depths.
std::uint32_t DibNumColors(const DibHeader& h);
// Bytes of the colour table: entries x 4 after an information header, x 3 after a core header.
std::uint32_t DibPaletteSize(const DibHeader& h);
// Offset of the pixels from the start of the bitmap.
std::size_t DibBitsOffset(const DibHeader& h);
// The colour table as 0xAARRGGBB values with alpha 255; empty without one.
std::vector<std::uint32_t> DibColorTable(std::span<const std::uint8_t> dib);

// A zero-filled bitmap with an information header; an 8-bit one gets a grey colour table.
// None for a depth other than 8 or 24 or a side outside 1..kMaxDibSide.
std::optional<PackedDib> CreateDib(int width, int height, int bits);

// Top-down rows of width x 3 bytes (red, green, blue) into `out`, which must hold
// width x |height| x 3 bytes. False for a bitmap that is not valid or a depth not converted.
bool DibToRgbRows(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out);
// The same for `rowCount` rows from `firstRow` (counted from the top); `out` holds
// width x rowCount x 3 bytes.
bool DibToRgbRows(std::span<const std::uint8_t> dib, std::span<std::uint8_t> out, int firstRow,
                  int rowCount);

// Nearest-neighbour copy at another size, for 1, 4, 8 and 24 bits; none for other depths,
// sizes outside 1..kMaxDibSide or a bitmap that is not valid.
std::optional<PackedDib> ResizeDib(std::span<const std::uint8_t> dib, int width, int height);

// The bitmap itself when neither side exceeds kMaxPageSide, else a copy with each side clamped
// to kMaxPageSide on its own (a 1700 x 2200 page becomes 1600 x 1600), so strokes line up with
// a peer that clamps the same way. Empty for empty input or a bitmap that cannot be resized.
PackedDib LimitDibSize(PackedDib dib);

// A BMP file: the 14-byte file header ("BM") and the packed bitmap after it, checked with
// DibIsValid before it is kept.
std::optional<PackedDib> ParseBmpFile(std::span<const std::uint8_t> file);
std::optional<PackedDib> LoadBmpFile(const std::filesystem::path& path);
// The 14-byte file header ("BM", the file's length, the offset of the pixels) that, followed by
// the bitmap as it stands, makes its BMP file. Nothing for a bitmap that is not valid.
inline constexpr std::size_t kBmpFileHeaderSize = 14;
std::optional<std::array<std::uint8_t, kBmpFileHeaderSize>> BmpFileHeader(const PackedDib& dib);

} // namespace norvelo
