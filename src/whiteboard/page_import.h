// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pages on their way into a new own document: the bitmaps a printed or opened file was rendered
// to, their JPEG page images, and the document packed from them. Each import keeps its pages in
// a folder of its own, made fresh and private (0700) for it (printed_pages.h), so they never
// meet the pages of the document on the whiteboard, another import's pages, or another user's
// files.

#include "whiteboard/pdf_pages.h"
#include "whiteboard/whiteboard_document.h"

#include <filesystem>

namespace norvelo {

// Converts the page bitmap `index` of `folder` (PageBitmapPath) into the page image
// "Norvelo<index>.jpg" beside it (quality 85) and deletes the bitmap. A bitmap that is missing or
// shorter than its two headers stays and gives no image; one that does not convert is deleted all
// the same. True when the image was made.
bool ConvertPrintedPage(const std::filesystem::path& folder, int index);

// The folder's pages as the page-image folder of a document writer.
WhiteboardFolders ImportFolders(const std::filesystem::path& myDocs,
                                const std::filesystem::path& importFolder);

} // namespace norvelo
