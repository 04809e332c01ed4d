// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whiteboard's image object: one packed bitmap, loaded from and saved to JPEG through
// libjpeg. Colour pages come back reduced to 128 colours (two-pass quantiser with
// Floyd-Steinberg dithering) and stored at 24 bits; grey pages at 8 bits with a grey table.

#include "whiteboard/packed_dib.h"

#include <filesystem>
#include <span>
#include <string>

namespace norvelo {

// Quality of the page images made from printed documents.
inline constexpr int kPageJpegQuality = 85;
inline constexpr int kPageColours = 128;

class CDibImage {
public:
    CDibImage() = default;
    virtual ~CDibImage() = default;

    // A zero-filled image of 8 or 24 bits (8 bits with a grey table). The previous image is
    // replaced. 0 for a depth or a size that is not allowed.
    int Create(int width, int height, int bits);
    void Free();

    // 1 and the image when the file decodes, else 0 and the previous image is kept.
    int LoadJpegFile(const std::filesystem::path& path);
    // The same from bytes in memory.
    int LoadJpegMemory(std::span<const std::uint8_t> bytes);
    // LoadJpegFile when the name, in upper case, contains ".JPG"; else 0.
    int LoadFile(const std::filesystem::path& path);

    // Encodes `dib` at `quality` (0..100) and writes it through a temporary file renamed into
    // place, so a failed save leaves no partial file. Takes over the bitmap. 1 on success.
    static int SaveJpegFile(PackedDib dib, int quality, const std::filesystem::path& path);
    // The encoded bytes; empty on failure.
    static std::vector<std::uint8_t> EncodeJpeg(const PackedDib& dib, int quality);

    // The header's bit count, or -1 without an image.
    int BitCount() const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const PackedDib& Dib() const { return m_dib; }
    // Hands the image over; the object is empty afterwards.
    PackedDib TakeDib();
    // libjpeg's message for the last failure, for the log.
    const std::string& LastError() const { return m_lastError; }

private:
    PackedDib m_dib;
    int m_width = 0;
    int m_height = 0;
    std::string m_lastError;
};

} // namespace norvelo
