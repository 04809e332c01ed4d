// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/bmp_file.h"

#include "protocol/wire.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace norvelo {

namespace {

// Turns an RGB picture into the bytes of an uncompressed bitmap and puts them on disk.
// writeBmpFile() has encodeBmp24() build the whole file in memory, writes that to a ".part"
// sibling, and renames the sibling over the target once the data is synced and the descriptor
// closed. A failure after the open removes the sibling and returns the error code with the
// target's path.
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

} // namespace

std::vector<std::uint8_t> encodeBmp24(const RgbImage& image)
{
    // Rounds up to a multiple of four: a stride of 15 becomes (15 + 3) & ~3 = 16, and 16 stays 16.
    const std::size_t rowBytes = (image.stride() + 3) & ~std::size_t{3};
    const std::size_t pixelBytes = rowBytes * static_cast<std::size_t>(image.height);
    const std::size_t offset = kFileHeader + kInfoHeader;
    // The vector starts zeroed, so the header fields not stored below and the row padding are
    // already 0.
    std::vector<std::uint8_t> out(offset + pixelBytes);
    std::uint8_t* p = out.data();
    wire::storeU16(p, 0x4D42); // "BM"
    wire::storeU32(p + 2, static_cast<std::uint32_t>(out.size()));
    wire::storeU32(p + 10, static_cast<std::uint32_t>(offset));
    std::uint8_t* h = p + kFileHeader;
    wire::storeU32(h, kInfoHeader);
    wire::storeU32(h + 4, static_cast<std::uint32_t>(image.width));
    wire::storeU32(h + 8, static_cast<std::uint32_t>(image.height)); // positive: bottom-up
    wire::storeU16(h + 12, 1);                                       // planes
    wire::storeU16(h + 14, 24);                                      // bits per pixel
    wire::storeU32(h + 20, static_cast<std::uint32_t>(pixelBytes));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.row(image.height - 1 - y);
        std::uint8_t* row = p + offset + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < image.width; ++x) {
            // Swaps the first and third bytes, as the picture holds R G B and the file B G R.
            row[x * 3] = in[x * 3 + 2];
            row[x * 3 + 1] = in[x * 3 + 1];
            row[x * 3 + 2] = in[x * 3];
        }
    }
    return out;
}

Result<BmpWritten> writeBmpFile(const std::filesystem::path& path, const RgbImage& image)
{
    if (image.empty())
        return Error{0, "there is no picture to save"};
    const auto bytes = encodeBmp24(image);
    std::filesystem::path temp = path;
    temp += ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error{errno, path.string() + ": " + std::strerror(errno)};
    std::size_t done = 0;
    // write() may accept only part of the buffer, so each pass continues at `done`.
    while (done < bytes.size()) {
        const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, so a full disk is reported instead.
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            return Error{err, path.string() + ": " + std::strerror(err)};
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        // Saved first, as unlink() may overwrite errno.
        const int err = errno;
        ::unlink(temp.c_str());
        return Error{err, path.string() + ": " + std::strerror(err)};
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return Error{err, path.string() + ": " + std::strerror(err)};
    }
    return BmpWritten{};
}

} // namespace norvelo
