// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// PDF documents turned into page bitmaps for the whiteboard, through poppler: each page becomes
// "Norvelo<i>.bmp" (i from 0) in a folder of the caller, a 24-bit BMP with a 14-byte file header
// and a 40-byte information header, no larger than a whiteboard page (kMaxPageSide a side, the
// page's proportions kept). Both the printer back end and the whiteboard's Open File use it.

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace norvelo {

// A document with more pages than this is refused as a whole rather than cut short.
inline constexpr int kMaxPdfPages = 200;
// Pages are rendered at this resolution unless that would exceed a whiteboard page.
inline constexpr double kPdfPageDpi = 150.0;

// "Norvelo<index>.bmp" in `folder`.
std::filesystem::path PageBitmapPath(const std::filesystem::path& folder, int index);

// Renders every page of `pdf` into `folder`, which must be a directory of this user open to
// nobody else (0700 or stricter) and is not followed when it is a symbolic link; page files are
// created new, never through an existing name. Returns the number of pages. On any failure
// (unreadable or damaged file, a password, no pages, more than `maxPages`, a page that does not
// render or cannot be written) no page file is left behind and the error says why.
Result<int> RenderPdfPages(const std::filesystem::path& pdf, const std::filesystem::path& folder,
                           int maxPages = kMaxPdfPages);
// The same for a document held in memory.
Result<int> RenderPdfPages(std::span<const char> pdf, const std::filesystem::path& folder,
                           int maxPages = kMaxPdfPages);

// Removes "Norvelo<i>.bmp" for i = 0 .. count - 1 from `folder`; missing files are skipped.
void RemovePageBitmaps(const std::filesystem::path& folder, int count);

} // namespace norvelo
