// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whiteboard document files: a title, an optional password and the JPEG images of the pages in
// one file. Little-endian, unaligned:
//   0   12  magic "NorveloBDoc:"
//   12  1   1 = no password, 0 = protected
//   13  32  password field (see document_password.h)
//   45  2   page count P (the number of page records that follow)
//   47  2   title length T in bytes (2 x the title's UTF-16 units)
//   49  T   title, UTF-16 without terminator
//   49+T 1  a zero byte
//   50+T    P records: u32 length L, then L bytes of one JPEG file

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace norvelo {

inline constexpr std::size_t kDocFixedHeader = 49;
inline constexpr std::size_t kDocPasswordOffset = 12;
inline constexpr std::size_t kDocPasswordBytes = 32;
inline constexpr std::size_t kMaxTitleChars = 255;
// Readers of the header alone read this much; shorter files are not listed as documents.
inline constexpr std::size_t kDocHeaderReadSize = kDocFixedHeader + 512;
inline constexpr int kMaxOwnDocuments = 1000;

struct DocumentHeader {
    bool open = true; // no password
    std::array<std::uint8_t, kDocPasswordBytes> password{};
    std::uint16_t pageCount = 0;
    std::u16string title;
};

// The file bytes of a document; none for a title above kMaxTitleChars or more than 65,535
// pages. The header's page count is the number of pages given.
std::optional<std::vector<std::uint8_t>>
EncodeWhiteboardDocument(const DocumentHeader& header,
                         const std::vector<std::vector<std::uint8_t>>& pages);

struct ParsedDocument {
    DocumentHeader header;
    // The page records that lie wholly inside the file, in order; a file cut short keeps the
    // pages before the cut.
    std::vector<std::span<const std::uint8_t>> pages;
};
// None for a file too short for its header or its title. Every length is checked against the
// bytes before it is used.
std::optional<ParsedDocument> ParseWhiteboardDocument(std::span<const std::uint8_t> file);

// The folders of the whiteboard's files.
struct WhiteboardFolders {
    std::filesystem::path myDocs;     // MyWbDir: own documents
    std::filesystem::path pageImages; // WbDir: the pages of the document shown
    std::filesystem::path friendDocs; // WbFRDir: documents fetched from friends
    // The folders beside the program's data.
    static WhiteboardFolders In(const std::filesystem::path& dataFolder);
};

// "Norvelo<index>.jpg" in the page-image folder.
std::filesystem::path PageImagePath(const WhiteboardFolders& folders, int index);

enum class DocumentError { FolderUnavailable, NoFreeName, TitleTooLong, WriteFailed };

// Reserves the first free name "nvlwbd<n>.mwf" (n = 0..999) in the own folder by creating it
// empty; an existing file is never opened for writing.
std::optional<std::filesystem::path> NextDocumentFileName(const std::filesystem::path& myDocs,
                                                          DocumentError* error = nullptr);

struct WrittenDocument {
    std::filesystem::path path;
    int pages = 0;
};
// Packs the page images 0 .. pageCount - 1 that exist into a new own document and, once it is
// written, deletes them. Pages whose image is missing are left out and not counted. On failure
// nothing is left behind and no page image is deleted.
std::optional<WrittenDocument> WriteWhiteboardDocument(const WhiteboardFolders& folders,
                                                       int pageCount, std::u16string_view title,
                                                       DocumentError* error = nullptr);

// Unpacks the document's pages into the page-image folder. The number of pages read (the new
// document page count), or none when the file cannot be read or has no valid header.
std::optional<std::uint32_t> ReadWhiteboardDocument(const WhiteboardFolders& folders,
                                                    const std::filesystem::path& path);

} // namespace norvelo
