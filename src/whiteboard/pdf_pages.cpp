// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/pdf_pages.h"

#include "platform/log.h"
#include "whiteboard/packed_dib.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace norvelo {

namespace {

// Turns a PDF into numbered bitmap files. Both RenderPdfPages overloads load the document with
// poppler and meet in renderDocument, which checks it, opens the target folder once and calls
// renderPage for each index in turn. A page passes from pageDpi through the renderer, toDib and
// LimitDibSize to writeNewFile. Files are created and deleted relative to the folder's descriptor,
// so the folder that was checked stays the one in use even if its path is renamed meanwhile.
constexpr const char* kTag = "pdf";

// poppler writes its complaints about damaged files to stderr; they belong in our log.
void routePopplerMessages()
{
    // The error function is global to poppler, so it is installed a single time even when two
    // threads render at once.
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function(
            [](const std::string& message, void*) { Log(LogLevel::Debug, kTag, message); },
            nullptr);
    });
}

// An open folder that is ours alone; closed with the object.
class PrivateFolder {
public:
    explicit PrivateFolder(int fd)
        : m_fd(fd)
    {}
    ~PrivateFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

Result<std::unique_ptr<PrivateFolder>> openPrivateFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ErrnoError(errno, "cannot open the page folder " + folder.string());
    // Ownership passes to the object before the checks, so each early return below closes the
    // descriptor.
    auto owned = std::make_unique<PrivateFolder>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return ErrnoError(errno, "cannot examine the page folder " + folder.string());
    // The mask covers the group and other bits: mode 0700 leaves 0 and passes, 0750 leaves 050 and
    // is refused. The check reads the opened descriptor, not the path, so it describes the very
    // folder that is used later.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return Error{EPERM, "the page folder " + folder.string() + " is not private to this user"};
    return owned;
}

std::string pageFileName(int index)
{
    return "Norvelo" + std::to_string(index) + ".bmp";
}

bool writeAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from where it stopped,
        // and an interrupted call is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno; without this the caller would report a stale
            // code.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A page file made new (never through a name that exists) from its header and its bitmap, so
// the bitmap of a whole page is not copied once more.
Result<bool> writeNewFile(int folderFd, const std::string& name,
                          std::span<const std::uint8_t> header, std::span<const std::uint8_t> body)
{
    // O_EXCL makes the call fail when the name exists, even as a dangling link, so an older file
    // is never overwritten.
    const int fd = ::openat(folderFd, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return ErrnoError(errno, "cannot create " + name);
    const bool written = writeAll(fd, header) && writeAll(fd, body);
    // Saved at once, because close may overwrite errno.
    const int code = errno;
    if (::close(fd) != 0 || !written) {
        // The error of a failed write wins over that of close. It is chosen before unlinkat, which
        // may change errno too.
        const int failure = written ? errno : code;
        ::unlinkat(folderFd, name.c_str(), 0);
        return ErrnoError(failure, "cannot write " + name);
    }
    return true;
}

void removePages(int folderFd, int count)
{
    for (int i = 0; i < count; ++i)
        ::unlinkat(folderFd, pageFileName(i).c_str(), 0);
}

// The resolution at which the page fits a whiteboard page: kPdfPageDpi, or less for a page
// whose longer side would exceed kMaxPageSide pixels.
double pageDpi(const poppler::page& page)
{
    const poppler::rectf box = page.page_rect();
    const double longest = std::max(std::abs(box.width()), std::abs(box.height()));
    // The negated comparison also catches a NaN length, which "longest <= 0" would let through.
    // renderPage reports the 0 as a page without size.
    if (!(longest > 0.0))
        return 0.0;
    // PDF lengths are in points, 72 to the inch. A page of 612 x 792 points gives 1275 x 1650
    // pixels at 150 dpi; the second term takes over once the longer side would pass kMaxPageSide.
    return std::min(kPdfPageDpi, kMaxPageSide * 72.0 / longest);
}

// The rendered page as a bottom-up 24-bit bitmap.
std::optional<PackedDib> toDib(const poppler::image& image)
{
    const int width = image.width();
    const int height = image.height();
    auto dib = CreateDib(width, height, 24);
    if (!dib)
        return std::nullopt;
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels in a
    // row of 16. Only the 15 are copied, as poppler's row length may differ.
    const std::size_t stride = DibStride(width, 24);
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    const char* source = image.const_data();
    std::uint8_t* pixels = dib->bytes.data() + kInfoHeaderSize;
    for (int y = 0; y < height; ++y) {
        const char* from = source + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row();
        // Poppler's rows run from the top, the bitmap's from the bottom: with a height of 3, row 0
        // goes to row 2.
        std::uint8_t* to = pixels + static_cast<std::size_t>(height - 1 - y) * stride;
        std::memcpy(to, from, rowBytes);
    }
    return dib;
}

Result<bool> renderPage(const poppler::document& doc, int index, int folderFd)
{
    // create_page hands over a raw pointer that the caller must delete.
    const std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page)
        return Error{0, "page " + std::to_string(index + 1) + " cannot be read"};
    const double dpi = pageDpi(*page);
    if (dpi <= 0.0)
        return Error{0, "page " + std::to_string(index + 1) + " has no size"};

    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    // This format has the byte order of a 24-bit bitmap, blue first, so toDib can copy whole rows
    // without converting pixels.
    renderer.set_image_format(poppler::image::format_bgr24);
    const poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    // The format is checked as well because toDib reads exactly three bytes per pixel.
    if (!image.is_valid() || image.format() != poppler::image::format_bgr24)
        return Error{0, "page " + std::to_string(index + 1) + " does not render"};

    auto dib = toDib(image);
    if (!dib)
        return Error{0, "page " + std::to_string(index + 1) + " is too large"};
    // Rounding can give a pixel more than planned; the page bound holds all the same.
    PackedDib limited = LimitDibSize(std::move(*dib));
    // Built after the size limit is applied, so that it describes the bitmap actually written.
    const auto header = BmpFileHeader(limited);
    if (!header)
        return Error{0, "page " + std::to_string(index + 1) + " cannot be stored"};
    return writeNewFile(folderFd, pageFileName(index), *header, limited.span());
}

Result<int> renderDocument(std::unique_ptr<poppler::document> doc,
                           const std::filesystem::path& folder, int maxPages)
{
    if (!doc)
        return Error{0, "not a readable PDF document"};
    if (doc->is_locked())
        return Error{0, "the PDF document is protected by a password"};
    const int count = doc->pages();
    if (count <= 0)
        return Error{0, "the PDF document has no pages"};
    if (count > maxPages)
        return Error{0, "the PDF document has " + std::to_string(count) + " pages, more than the " +
                            std::to_string(maxPages) + " a whiteboard document takes"};
    auto opened = openPrivateFolder(folder);
    if (!opened)
        return opened.error();
    // Borrowed from `opened`, which must stay alive until the loop ends.
    const int folderFd = opened.value()->fd();
    for (int i = 0; i < count; ++i) {
        auto written = renderPage(*doc, i, folderFd);
        if (!written) {
            // Page i itself left no file, since writeNewFile unlinks what it could not finish.
            // When page 3 fails, pages 0 to 2 are removed; a file that already held the name of
            // page 3 is not touched.
            removePages(folderFd, i);
            return written.error();
        }
    }
    return count;
}

} // namespace

std::filesystem::path PageBitmapPath(const std::filesystem::path& folder, int index)
{
    return folder / pageFileName(index);
}

Result<int> RenderPdfPages(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                           int maxPages)
{
    routePopplerMessages();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf.string()));
    if (!doc)
        return Error{0, pdf.string() + " is not a readable PDF document"};
    return renderDocument(std::move(doc), folder, maxPages);
}

Result<int> RenderPdfPages(std::span<const char> pdf, const std::filesystem::path& folder,
                           int maxPages)
{
    routePopplerMessages();
    // The length is passed to poppler as an int, so a larger buffer must be refused before the
    // cast.
    if (pdf.empty() || pdf.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Error{0, "not a readable PDF document"};
    // poppler reads the bytes in place; they outlive the document, which ends in this call.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    return renderDocument(std::move(doc), folder, maxPages);
}

void RemovePageBitmaps(const std::filesystem::path& folder, int count)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    removePages(fd, count);
    ::close(fd);
}

} // namespace norvelo
