// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A picture as the video path carries it between capture, compression and the windows:
// 24-bit RGB, rows top to bottom, no padding.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvelo {

// The size frames are captured and sent at.
inline constexpr int kVideoWidth = 320;
inline constexpr int kVideoHeight = 240;

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 3 bytes, R G B

    RgbImage() = default;
    RgbImage(int w, int h)
        : width(w)
        , height(h)
        , pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3)
    {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::size_t stride() const { return static_cast<std::size_t>(width) * 3; }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(int y) const
    {
        return pixels.data() + static_cast<std::size_t>(y) * stride();
    }
    bool operator==(const RgbImage&) const = default;
};

// Nearest-neighbour scaling, as cheap as the picture's use needs.
RgbImage ScaleImage(const RgbImage& source, int width, int height);

} // namespace norvelo
