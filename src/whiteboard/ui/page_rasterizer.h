// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Renders a file the user opened into whiteboard page bitmaps, "Norvelo<i>.bmp" for i = 0 .. n-1
// (24 bits, a 14-byte file header and a 40-byte information header), the same bitmaps the print
// side leaves. PDF through the PDF page renderer, pictures through Qt's image readers, plain
// text laid out on A4 pages, office files converted to PDF by LibreOffice when it is installed.
// Runs on any thread; it touches no widget.

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <filesystem>
#include <optional>

namespace norvelo {

enum class FileKind { Pdf, Image, Text, Office, Unknown };

// What a file is, from its first bytes and, for office files, its name.
FileKind DetectFileKind(const QString& path, QByteArrayView head);

enum class RasterError {
    Unreadable,        // cannot be opened, or not what it claims to be
    UnknownKind,       // none of the kinds above
    NoOfficeConverter, // an office file without LibreOffice
    ConversionFailed,  // LibreOffice did not make a PDF
    PageFailed,        // a page bitmap could not be written
    TooManyPages,
    Cancelled,
};

struct RasterOptions {
    // Neither side of a page exceeds this.
    int maxSide = 1600;
    int maxPages = 999;
    // LibreOffice's program; empty when it is not installed.
    QString officeProgram;
    int officeTimeoutMs = 120'000;
};

// The text page: A4 at the page size the whiteboard shows.
inline constexpr int kTextPageWidth = 1131;
inline constexpr int kTextPageHeight = 1600;

struct RasterResult {
    int pages = 0;
    std::optional<RasterError> error;
    QString detail; // for the log and the message shown
};

// soffice on PATH, or empty.
QString FindOfficeProgram();

// Writes the file's pages into `folder`, which must exist and be private. On an error some
// bitmaps may be left there; the caller removes the folder.
RasterResult RasterizeFile(const QString& path, const std::filesystem::path& folder,
                           const RasterOptions& options, const std::atomic_bool& cancel);

} // namespace norvelo
