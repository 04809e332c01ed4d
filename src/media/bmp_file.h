// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// 24-bit Windows bitmap files of a picture: a 14-byte file header, a 40-byte bitmap header, no
// colour table, rows of B G R padded to four bytes, bottom row first.

#include "media/video_image.h"
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace norvelo {

std::vector<std::uint8_t> encodeBmp24(const RgbImage& image);

struct BmpWritten {};
// Writes through a temporary file beside `path` and a rename, so that a failed write leaves an
// existing file as it was.
Result<BmpWritten> writeBmpFile(const std::filesystem::path& path, const RgbImage& image);

} // namespace norvelo
