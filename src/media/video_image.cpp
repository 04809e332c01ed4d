// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_image.h"

#include <cstring>

namespace norvelo {

// Copies for each output pixel the source pixel at the proportional position, rounded down; an
// empty source or target gives an empty picture.
RgbImage ScaleImage(const RgbImage& source, int width, int height)
{
    if (source.empty() || width <= 0 || height <= 0)
        return {};
    if (source.width == width && source.height == height)
        return source;
    RgbImage out(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source.row(y * source.height / height);
        std::uint8_t* o = out.row(y);
        // From 320 to 160 wide, x = 5 reads source pixel 10.
        for (int x = 0; x < width; ++x)
            std::memcpy(o + x * 3, in + (x * source.width / width) * 3, 3);
    }
    return out;
}

} // namespace norvelo
