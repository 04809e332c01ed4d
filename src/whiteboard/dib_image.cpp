// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/dib_image.h"

#include "platform/data_folder.h"
#include "platform/log.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace norvelo {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours formats the
// message and jumps back to the function that set the jump point; that function keeps no object
// with a destructor between setjmp and the library calls, and writes its results only through
// pointers to the caller's objects, so the jump skips nothing that needs cleaning up.
struct JpegError {
    // First member, so the jpeg_error_mgr pointer that libjpeg keeps in c->err is also the address
    // of the whole JpegError, and jpegErrorExit can cast it back.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void jpegErrorExit(j_common_ptr c)
{
    auto* e = reinterpret_cast<JpegError*>(c->err);
    (*c->err->format_message)(c, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (a file cut short in its scan data, for one) are not printed to stderr.
extern "C" void jpegOutputMessage(j_common_ptr) {}

JpegError* setUpErrors(JpegError& e)
{
    // Fills in the default handlers, so the two overrides must come after it.
    jpeg_std_error(&e.mgr);
    e.mgr.error_exit = jpegErrorExit;
    e.mgr.output_message = jpegOutputMessage;
    // Stays empty unless jpegErrorExit formats a message, so callers can read it after a failure
    // of another kind.
    e.message[0] = '\0';
    return &e;
}

// What the decoder may use of its own memory manager.
constexpr long kMaxDecoderMemory = 256L * 1024 * 1024;

// refusal is a string literal when decodeJpeg itself turns the image down and null when libjpeg
// raised the error; the loaders use it to choose between that text and err.message.
struct DecodeResult {
    PackedDib dib;
    int width = 0;
    int height = 0;
    const char* refusal = nullptr;
};

// The caller has set up `cinfo` with its source. Returns true with out->dib filled.
bool decodeJpeg(jpeg_decompress_struct* cinfo, JpegError* err, DecodeResult* out)
{
    // Gives 0 when the jump point is set and 1 when jpegErrorExit jumps back here, so a fatal
    // error in a library call below ends as false.
    if (setjmp(err->jump))
        return false;
    cinfo->mem->max_memory_to_use = kMaxDecoderMemory;
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        out->refusal = "no image";
        return false;
    }
    // The colour space of the file, settled by jpeg_read_header. Others, CMYK for one, are refused
    // because the code below produces only grey or RGB output.
    const J_COLOR_SPACE space = cinfo->jpeg_color_space;
    if (space != JCS_GRAYSCALE && space != JCS_YCbCr && space != JCS_RGB) {
        out->refusal = "colour space not supported";
        return false;
    }
    // Refused before anything is allocated for the pixels: a page that declares a huge size
    // would otherwise ask for gigabytes.
    if (cinfo->image_width < 1 || cinfo->image_height < 1 ||
        cinfo->image_width > static_cast<JDIMENSION>(kMaxDibSide) ||
        cinfo->image_height > static_cast<JDIMENSION>(kMaxDibSide) ||
        std::uint64_t{cinfo->image_width} * cinfo->image_height > kMaxDibPixels) {
        out->refusal = "image too large";
        return false;
    }
    const bool grey = space == JCS_GRAYSCALE;
    if (grey) {
        cinfo->out_color_space = JCS_GRAYSCALE;
    } else {
        cinfo->out_color_space = JCS_RGB;
        // Makes the decoder return one palette index per pixel instead of three samples. It has to
        // be set after jpeg_read_header, which resets the output settings to defaults, and before
        // jpeg_start_decompress.
        cinfo->quantize_colors = TRUE;
        cinfo->desired_number_of_colors = kPageColours;
    }
    // Fixes the output size, the component count and, for colour pages, the colormap, so none of
    // them may be read earlier.
    jpeg_start_decompress(cinfo);
    const int w = static_cast<int>(cinfo->output_width);
    const int h = static_cast<int>(cinfo->output_height);
    {
        // The enclosing block ends the optional before the next library call that could jump away,
        // so its destructor is not skipped.
        auto made = CreateDib(w, h, grey ? 8 : 24);
        if (!made) {
            out->refusal = "image too large";
            return false;
        }
        out->dib = std::move(*made);
    }
    out->width = w;
    out->height = h;
    const std::size_t stride = DibStride(w, grey ? 8 : 24);
    // The pixels follow the header and, at 8 bits, the grey table of 256 entries of 4 bytes, 1024
    // in all.
    std::uint8_t* bits = out->dib.bytes.data() + kInfoHeaderSize + (grey ? 1024 : 0);
    // The row buffer belongs to libjpeg's image pool and is released with it, also when decoding
    // stops at an error.
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
        cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components), 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        // Taken before jpeg_read_scanlines, which advances output_scanline.
        const int k = static_cast<int>(cinfo->output_scanline);
        jpeg_read_scanlines(cinfo, row, 1);
        // libjpeg delivers rows from the top and the bitmap is stored bottom-up: with h = 3, row 0
        // goes to stored row 2 and row 2 to stored row 0.
        std::uint8_t* dst = bits + stride * static_cast<std::size_t>(h - 1 - k);
        if (grey) {
            std::memcpy(dst, row[0], static_cast<std::size_t>(w));
            continue;
        }
        // One array per component in the order red, green, blue, while the bitmap stores blue
        // first.
        JSAMPARRAY map = cinfo->colormap;
        for (int x = 0; x < w; ++x) {
            const int index = row[0][x];
            dst[3 * x] = map[2][index];
            dst[3 * x + 1] = map[1][index];
            dst[3 * x + 2] = map[0][index];
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The null buffer tells jpeg_mem_dest to allocate the output itself with malloc, so EncodeJpeg
// releases it with free and not through libjpeg. Both fields are final only after
// jpeg_finish_compress.
struct EncodeResult {
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Rows are converted a strip at a time into `strip`, which holds kStripRows rows: the whole
// page is never copied at once.
constexpr int kStripRows = 16;

bool encodeJpeg(jpeg_compress_struct* cinfo, JpegError* err, const PackedDib* dib, int width,
                int height, int quality, std::uint8_t* strip, JSAMPROW* rows, EncodeResult* out)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_dest(cinfo, &out->buffer, &out->size);
    cinfo->image_width = static_cast<JDIMENSION>(width);
    cinfo->image_height = static_cast<JDIMENSION>(height);
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    // Derives its settings from in_color_space, so that field must be set first; jpeg_set_quality
    // then replaces the default quantisation tables.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        const int first = static_cast<int>(cinfo->next_scanline);
        // The last strip may be shorter: at height 40 the strips start at 0, 16 and 32 and hold
        // 16, 16 and 8 rows.
        const int count = std::min(kStripRows, height - first);
        const std::span<std::uint8_t> buffer(strip, std::size_t(width) * 3 * kStripRows);
        if (!DibToRgbRows(dib->bytes, buffer, first, count))
            return false;
        // Advances next_scanline by the rows written, which moves the loop to the next strip. The
        // pointers in rows refer to the strip just refilled.
        jpeg_write_scanlines(cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_compress(cinfo);
    return true;
}

// Matches anywhere in the file name and not only at its end: "page.jpg.bak" passes, "page.jpeg"
// does not.
bool nameIsJpg(const std::filesystem::path& path)
{
    std::string name = path.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name.find(".JPG") != std::string::npos;
}

} // namespace

int CDibImage::Create(int width, int height, int bits)
{
    // Built aside first, so a refused size or depth leaves the previous image as it was.
    auto dib = CreateDib(width, height, bits);
    if (!dib)
        return 0;
    m_dib = std::move(*dib);
    m_width = width;
    m_height = height;
    return 1;
}

void CDibImage::Free()
{
    m_dib = {};
    m_width = m_height = 0;
}

int CDibImage::BitCount() const
{
    const auto h = ReadDibHeader(m_dib.bytes);
    return h ? h->bitCount : -1;
}

PackedDib CDibImage::TakeDib()
{
    PackedDib dib = std::move(m_dib);
    // Resets the size as well, which the move alone would leave at the old values.
    Free();
    return dib;
}

int CDibImage::LoadJpegFile(const std::filesystem::path& path)
{
    // The native path as it stands: names are never narrowed.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        m_lastError = "cannot open the file";
        return 0;
    }
    jpeg_decompress_struct cinfo{};
    JpegError err;
    cinfo.err = &setUpErrors(err)->mgr;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    DecodeResult result;
    const bool ok = decodeJpeg(&cinfo, &err, &result);
    // Decoder and file are released before ok is examined, so success and failure share the same
    // clean-up; libjpeg does not close the file itself.
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    if (!ok) {
        m_lastError = result.refusal ? result.refusal : err.message;
        return 0;
    }
    m_dib = std::move(result.dib);
    m_width = result.width;
    m_height = result.height;
    return 1;
}

int CDibImage::LoadJpegMemory(std::span<const std::uint8_t> bytes)
{
    // jpeg_mem_src raises a fatal error on empty input, and at that point decodeJpeg has not yet
    // set the jump point.
    if (bytes.empty()) {
        m_lastError = "no data";
        return 0;
    }
    jpeg_decompress_struct cinfo{};
    JpegError err;
    cinfo.err = &setUpErrors(err)->mgr;
    jpeg_create_decompress(&cinfo);
    // Keeps only the pointer, so the bytes must stay in place until decodeJpeg returns.
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    DecodeResult result;
    const bool ok = decodeJpeg(&cinfo, &err, &result);
    jpeg_destroy_decompress(&cinfo);
    if (!ok) {
        m_lastError = result.refusal ? result.refusal : err.message;
        return 0;
    }
    m_dib = std::move(result.dib);
    m_width = result.width;
    m_height = result.height;
    return 1;
}

int CDibImage::LoadFile(const std::filesystem::path& path)
{
    return nameIsJpg(path) ? LoadJpegFile(path) : 0;
}

std::vector<std::uint8_t> CDibImage::EncodeJpeg(const PackedDib& dib, int quality)
{
    if (quality < 0 || quality > 100 || !DibIsValid(dib.bytes))
        return {};
    // Has a value here, because DibIsValid has just read the same header.
    const DibHeader h = *ReadDibHeader(dib.bytes);
    const int width = h.width;
    // A negative height marks a top-down bitmap. JPEG needs the plain row count, and DibToRgbRows
    // takes care of the order.
    const int height = h.height < 0 ? -h.height : h.height;
    std::vector<std::uint8_t> strip(std::size_t(width) * 3 * kStripRows);
    std::array<JSAMPROW, kStripRows> rows{};
    for (int r = 0; r < kStripRows; ++r)
        rows[static_cast<std::size_t>(r)] = strip.data() + std::size_t(r) * width * 3;

    jpeg_compress_struct cinfo{};
    JpegError err;
    cinfo.err = &setUpErrors(err)->mgr;
    jpeg_create_compress(&cinfo);
    EncodeResult result;
    const bool ok =
        encodeJpeg(&cinfo, &err, &dib, width, height, quality, strip.data(), rows.data(), &result);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> out;
    if (ok && result.buffer)
        out.assign(result.buffer, result.buffer + result.size);
    else
        Log(LogLevel::Warning, "jpeg", err.message);
    std::free(result.buffer);
    return out;
}

int CDibImage::SaveJpegFile(PackedDib dib, int quality, const std::filesystem::path& path)
{
    // Encoded completely in memory first, so a failure here returns before the target file is
    // touched.
    const std::vector<std::uint8_t> bytes = EncodeJpeg(dib, quality);
    if (bytes.empty())
        return 0;
    const auto written = WriteFileAtomically(path, bytes);
    return written.ok() ? 1 : 0;
}

} // namespace norvelo
