// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// In-memory JPEG through libjpeg: baseline sequential JFIF frames for the video link, and a
// decoder that refuses pictures larger than its caller allows before it reserves any memory.

#include "media/video_image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

enum class ChromaSampling {
    S422, // chroma halved horizontally: what the video link sends
    S444,
};

// The compressed bytes (SOI to EOI), or nothing when libjpeg refused the picture. `quality` is
// libjpeg's 1..100 scale.
std::optional<std::vector<std::uint8_t>> encodeJpeg(const RgbImage& image, int quality,
                                                    ChromaSampling sampling = ChromaSampling::S422);

struct JpegLimits {
    int maxWidth = 640;
    int maxHeight = 480;
};

// The picture, or nothing when the bytes are not a complete, undamaged JPEG within the limits.
// Any chroma sampling, grey or colour; progressive streams are read too.
std::optional<RgbImage> decodeJpeg(std::span<const std::uint8_t> bytes, JpegLimits limits = {});

} // namespace norvelo
