// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/whiteboard_document.h"

#include "platform/data_folder.h"
#include "protocol/wire.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace norvelo {

namespace {

// Packs page images into a single document file and unpacks them again. Writing collects the
// images, encodes them, claims a free file name and only then fills the file; reading parses a
// file and writes its pages back out as numbered images. After the fixed header come the title,
// one extra byte, and for each page a 32-bit length with its data. The encoder and the parser use
// the same offsets, partly as plain numbers, so a change to one must be made in the other.
constexpr char kMagic[12] = {'N', 'o', 'r', 'v', 'e', 'l', 'o', 'B', 'D', 'o', 'c', ':'};
// Documents are read whole; a bigger file is not a document we made.
constexpr std::uintmax_t kMaxDocumentBytes = 1u << 30;

bool ensureFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories() returns false for a folder that already exists, so the answer comes
    // from looking at the folder itself.
    return std::filesystem::is_directory(folder, ec);
}

} // namespace

std::optional<std::vector<std::uint8_t>>
EncodeWhiteboardDocument(const DocumentHeader& header,
                         const std::vector<std::vector<std::uint8_t>>& pages)
{
    // The page count is stored in 16 bits, hence the limit of 0xFFFF.
    if (header.title.size() > kMaxTitleChars || pages.size() > 0xFFFF)
        return std::nullopt;
    const std::size_t titleBytes = 2 * header.title.size();
    // The zero fill also supplies the extra byte after the title, which the parser skips.
    std::vector<std::uint8_t> out(kDocFixedHeader + titleBytes + 1, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    out[kDocPasswordOffset] = header.open ? 1 : 0;
    if (!header.open)
        std::memcpy(out.data() + 13, header.password.data(), kDocPasswordBytes);
    wire::storeU16(out.data() + 45, static_cast<std::uint16_t>(pages.size()));
    // The length is in bytes, not characters: a title of 5 UTF-16 units is stored as 10.
    wire::storeU16(out.data() + 47, static_cast<std::uint16_t>(titleBytes));
    for (std::size_t i = 0; i < header.title.size(); ++i)
        wire::storeU16(out.data() + kDocFixedHeader + 2 * i, header.title[i]);
    for (const auto& page : pages) {
        if (page.size() > 0xFFFFFFFFu)
            return std::nullopt;
        const std::size_t at = out.size();
        // resize() may move the buffer, so the position is kept as an offset and data() is asked
        // for again afterwards.
        out.resize(at + 4 + page.size());
        wire::storeU32(out.data() + at, static_cast<std::uint32_t>(page.size()));
        std::memcpy(out.data() + at + 4, page.data(), page.size());
    }
    return out;
}

std::optional<ParsedDocument> ParseWhiteboardDocument(std::span<const std::uint8_t> file)
{
    if (file.size() < kDocFixedHeader + 1)
        return std::nullopt;
    ParsedDocument doc;
    const std::uint8_t* b = file.data();
    doc.header.open = b[kDocPasswordOffset] != 0;
    std::memcpy(doc.header.password.data(), b + 13, kDocPasswordBytes);
    doc.header.pageCount = wire::loadU16(b + 45);
    const std::size_t titleBytes = wire::loadU16(b + 47);
    // The title length comes from the file, so it is checked before any title byte is read. It
    // also ensures that `at` starts no further than the end of the file.
    if (kDocFixedHeader + titleBytes + 1 > file.size())
        return std::nullopt;
    // An odd length loses its last byte: 7 bytes give 3 characters, while the pages still start
    // after all 7.
    doc.header.title.resize(titleBytes / 2);
    for (std::size_t i = 0; i < titleBytes / 2; ++i)
        doc.header.title[i] = static_cast<char16_t>(wire::loadU16(b + kDocFixedHeader + 2 * i));
    std::size_t at = kDocFixedHeader + titleBytes + 1;
    // The stored page count is only an upper limit. A file that ends early gives the pages that
    // are complete, so doc.pages may be shorter than header.pageCount.
    for (std::uint32_t i = 0; i < doc.header.pageCount; ++i) {
        // `at` never passes the end of the file, so the subtraction cannot wrap.
        if (file.size() - at < 4)
            break;
        const std::uint32_t length = wire::loadU32(b + at);
        // Comparing with what is left avoids an overflowing sum: with 10 bytes left, 4 hold the
        // length, so a page of 6 fits and one of 7 ends the loop.
        if (file.size() - at - 4 < length)
            break;
        // The pages are views into `file`, so the caller must keep those bytes for as long as it
        // uses the result.
        doc.pages.push_back(file.subspan(at + 4, length));
        at += 4 + std::size_t{length};
    }
    return doc;
}

WhiteboardFolders WhiteboardFolders::In(const std::filesystem::path& dataFolder)
{
    return {dataFolder / "MyWbDir", dataFolder / "WbDir", dataFolder / "WbFRDir"};
}

std::filesystem::path PageImagePath(const WhiteboardFolders& folders, int index)
{
    return folders.pageImages / ("Norvelo" + std::to_string(index) + ".jpg");
}

std::optional<std::filesystem::path> NextDocumentFileName(const std::filesystem::path& myDocs,
                                                          DocumentError* error)
{
    if (!ensureFolder(myDocs)) {
        if (error)
            *error = DocumentError::FolderUnavailable;
        return std::nullopt;
    }
    for (int i = 0; i < kMaxOwnDocuments; ++i) {
        auto path = myDocs / ("nvlwbd" + std::to_string(i) + ".mwf");
        // O_EXCL makes the test for a free name and the creation one step, so two callers cannot
        // claim the same name. The empty file stays behind as the reservation, and the lowest free
        // number is taken: with 0 and 2 in use, the result is number 1.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a name already in use is worth another try; any other error ends the search and is
        // reported as NoFreeName too.
        if (errno != EEXIST)
            break;
    }
    if (error)
        *error = DocumentError::NoFreeName;
    return std::nullopt;
}

std::optional<WrittenDocument> WriteWhiteboardDocument(const WhiteboardFolders& folders,
                                                       int pageCount, std::u16string_view title,
                                                       DocumentError* error)
{
    auto fail = [error](DocumentError e) {
        if (error)
            *error = e;
        return std::nullopt;
    };
    if (title.size() > kMaxTitleChars)
        return fail(DocumentError::TitleTooLong);
    std::vector<std::vector<std::uint8_t>> pages;
    std::vector<std::filesystem::path> packed;
    // The cap keeps the number of pages within what the encoder accepts.
    for (int i = 0; i < pageCount && i < 0xFFFF; ++i) {
        const auto image = PageImagePath(folders, i);
        FileContents contents = ReadWholeFile(image);
        if (contents.status != ReadStatus::Ok)
            continue; // a page that did not convert is left out
        // Pages close up over a gap: if image 1 of 0 to 2 cannot be read, image 2 becomes the
        // document's second page.
        pages.push_back(std::move(contents.bytes));
        packed.push_back(image);
    }
    DocumentHeader header;
    header.title = std::u16string(title);
    const auto bytes = EncodeWhiteboardDocument(header, pages);
    if (!bytes)
        return fail(DocumentError::WriteFailed);
    DocumentError nameError{};
    // The name is claimed after encoding has succeeded, so a refused document leaves no empty file
    // behind.
    auto path = NextDocumentFileName(folders.myDocs, &nameError);
    if (!path)
        return fail(nameError);
    if (!WriteFileAtomically(*path, *bytes).ok()) {
        std::error_code ec;
        // Removes the file that was created to reserve the name.
        std::filesystem::remove(*path, ec);
        return fail(DocumentError::WriteFailed);
    }
    // The images go only once the document is written, so a failed write leaves them for another
    // try. Images that could not be read are not touched.
    for (const auto& image : packed) {
        std::error_code ec;
        std::filesystem::remove(image, ec);
    }
    // The count is of the pages packed, which can be less than pageCount.
    return WrittenDocument{*path, static_cast<int>(pages.size())};
}

std::optional<std::uint32_t> ReadWhiteboardDocument(const WhiteboardFolders& folders,
                                                    const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The size is checked before the file is read into memory; a missing file also ends here,
    // through ec.
    if (ec || size > kMaxDocumentBytes)
        return std::nullopt;
    const FileContents contents = ReadWholeFile(path);
    if (contents.status != ReadStatus::Ok)
        return std::nullopt;
    const auto doc = ParseWhiteboardDocument(contents.bytes);
    if (!doc)
        return std::nullopt;
    // A document without pages needs no image folder and gives a count of 0.
    if (!doc->pages.empty() && !ensureFolder(folders.pageImages))
        return std::nullopt;
    for (std::size_t i = 0; i < doc->pages.size(); ++i)
        WriteFileAtomically(PageImagePath(folders, static_cast<int>(i)), doc->pages[i]);
    // Counts the pages actually found, not the number the header announces.
    return static_cast<std::uint32_t>(doc->pages.size());
}

} // namespace norvelo
