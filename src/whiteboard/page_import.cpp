// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/page_import.h"

#include "whiteboard/dib_image.h"
#include "whiteboard/packed_dib.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelo {

namespace {

// A BMP's file header and information header; anything shorter holds no page.
constexpr off_t kBmpHeadersSize = kBmpFileHeaderSize + 40;

} // namespace

// Works in two stages: a check of the opened file, whose failure leaves the bitmap in place, then
// the conversion, after which the bitmap is deleted whether or not an image was made.
bool ConvertPrintedPage(const std::filesystem::path& folder, int index)
{
    const auto bitmap = PageBitmapPath(folder, index);
    const int fd = ::open(bitmap.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // O_NOFOLLOW already refuses a symbolic link as the last path component. The size must reach
    // 14 + 40 = 54 bytes, so a file of 53 stays.
    const bool headers =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kBmpHeadersSize;
    ::close(fd);
    if (!headers)
        return false;
    auto dib = LoadBmpFile(bitmap);
    const bool made =
        dib && CDibImage::SaveJpegFile(std::move(*dib), kPageJpegQuality,
                                       PageImagePath(ImportFolders({}, folder), index)) == 1;
    std::error_code ec;
    // The error_code overload reports failure without throwing, so the result depends on the JPEG
    // alone.
    std::filesystem::remove(bitmap, ec);
    return made;
}

WhiteboardFolders ImportFolders(const std::filesystem::path& myDocs,
                                const std::filesystem::path& importFolder)
{
    return {myDocs, importFolder, {}};
}

} // namespace norvelo
