// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "whiteboard/packed_dib.h"

#include <cstdint>
#include <vector>

namespace norvelo::test {

// A BMP file of a blank 24-bit page, as the printer's back end leaves one.
inline std::vector<std::uint8_t> TestBmpFile(int width, int height)
{
    const PackedDib dib = *CreateDib(width, height, 24);
    const auto header = *BmpFileHeader(dib);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), dib.bytes.begin(), dib.bytes.end());
    return file;
}

} // namespace norvelo::test
