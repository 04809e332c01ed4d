// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/jpeg_image.h"

// clang-format off
// jpeglib.h uses FILE without including its header.
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace norvelo {

namespace {

// libjpeg reports errors through a callback that must not return; it jumps back here. Its
// warnings (damaged data that it papers over with grey) count as failures too, so a damaged
// frame is dropped rather than shown.
struct ErrorManager {
    jpeg_error_mgr pub{};
    std::jmp_buf jump{};
    int warnings = 0;
};

[[noreturn]] void onError(j_common_ptr info)
{
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr info, int level)
{
    if (level < 0)
        ++reinterpret_cast<ErrorManager*>(info->err)->warnings;
}

void quiet(j_common_ptr) {}

void installErrors(ErrorManager& err, jpeg_error_mgr*& slot)
{
    slot = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.pub.output_message = quiet;
}

// The state that must survive a longjmp lives outside the function that calls setjmp.
struct Compression {
    jpeg_compress_struct info{};
    ErrorManager err;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    ~Compression()
    {
        jpeg_destroy_compress(&info);
        std::free(out);
    }
};

struct Decompression {
    jpeg_decompress_struct info{};
    ErrorManager err;
    RgbImage image;
    ~Decompression() { jpeg_destroy_decompress(&info); }
};

bool compress(Compression& c, const RgbImage& image, int quality, ChromaSampling sampling)
{
    if (setjmp(c.err.jump))
        return false;
    jpeg_create_compress(&c.info);
    jpeg_mem_dest(&c.info, &c.out, &c.outSize);
    c.info.image_width = static_cast<JDIMENSION>(image.width);
    c.info.image_height = static_cast<JDIMENSION>(image.height);
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, quality, TRUE);
    // Set explicitly: peers expect luma at twice the chroma's width and the same height.
    c.info.comp_info[0].h_samp_factor = sampling == ChromaSampling::S422 ? 2 : 1;
    c.info.comp_info[0].v_samp_factor = 1;
    for (int i = 1; i < 3; ++i) {
        c.info.comp_info[i].h_samp_factor = 1;
        c.info.comp_info[i].v_samp_factor = 1;
    }
    c.info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        // libjpeg's API takes rows as non-const; it only reads them.
        JSAMPROW row = const_cast<JSAMPROW>(image.row(static_cast<int>(c.info.next_scanline)));
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return c.err.warnings == 0;
}

bool decompress(Decompression& d, std::span<const std::uint8_t> bytes, JpegLimits limits)
{
    if (setjmp(d.err.jump))
        return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (d.info.image_width == 0 || d.info.image_height == 0 ||
        d.info.image_width > static_cast<JDIMENSION>(limits.maxWidth) ||
        d.info.image_height > static_cast<JDIMENSION>(limits.maxHeight))
        return false;
    d.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d.info);
    if (d.info.output_components != 3)
        return false;
    d.image =
        RgbImage(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = d.image.row(static_cast<int>(d.info.output_scanline));
        jpeg_read_scanlines(&d.info, &row, 1);
    }
    jpeg_finish_decompress(&d.info);
    return d.err.warnings == 0;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeJpeg(const RgbImage& image, int quality,
                                                    ChromaSampling sampling)
{
    if (image.empty() ||
        image.pixels.size() != image.stride() * static_cast<std::size_t>(image.height))
        return std::nullopt;
    Compression c;
    installErrors(c.err, c.info.err);
    if (!compress(c, image, quality < 1 ? 1 : (quality > 100 ? 100 : quality), sampling))
        return std::nullopt;
    return std::vector<std::uint8_t>(c.out, c.out + c.outSize);
}

std::optional<RgbImage> decodeJpeg(std::span<const std::uint8_t> bytes, JpegLimits limits)
{
    if (bytes.empty())
        return std::nullopt;
    Decompression d;
    installErrors(d.err, d.info.err);
    if (!decompress(d, bytes, limits))
        return std::nullopt;
    return std::move(d.image);
}

} // namespace norvelo
