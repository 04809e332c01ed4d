// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How printed pages travel from the printer back end to the user's running client. Both work in
// the user's private runtime folder (the one that holds the client's relay socket): the back end
// renders a job into a fresh folder of its own, then renames it to "printed" and sends
// "PAGES n"; the client takes "printed" away at once into a fresh folder of its own, so the next
// job never meets pages of the last one and nobody else can plant or swap a page.

#include "platform/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace norvelo {

inline constexpr const char* kPrintedFolderName = "printed";

// `runtimeFolder`/printed.
std::filesystem::path PrintedPagesFolder(const std::filesystem::path& runtimeFolder);

// A new folder `parent`/<prefix>XXXXXX, mode 0700, for this user only.
Result<std::filesystem::path> MakePrivateFolder(const std::filesystem::path& parent,
                                                const std::string& prefix);

// True when `folder` is a directory (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const std::filesystem::path& folder);

// Removes `folder`, a private folder of this user, with what it holds, following no link.
void RemovePageFolder(const std::filesystem::path& folder);

// The client's runtime folder of the user `uid`, as seen by the back end, which runs outside the
// user's session: /run/user/<uid>/norvelo, else /tmp/norvelo-<uid>, the folder a client without
// a runtime folder uses; when NORVELO_USER_RUNTIME_ROOT names a root, only <root>/<uid>/norvelo.
// Only a private folder of that user holding a relay socket counts; nothing when the user's
// client is not running.
std::optional<std::filesystem::path> ClientRuntimeFolder(unsigned uid);

// Back end: moves `jobFolder` (holding the pages of one job) to "printed" in `runtimeFolder`.
// Pages of an earlier job that nobody took are removed first.
Result<bool> PublishPrintedPages(const std::filesystem::path& jobFolder,
                                 const std::filesystem::path& runtimeFolder);

// Client: takes "printed" out of `runtimeFolder` into a fresh private folder and returns it. It
// must hold the page bitmaps 0 .. count - 1 as plain files; otherwise nothing is kept (the
// pages are removed) and the error says why. The caller removes the folder when it is done
// (RemovePageFolder).
Result<std::filesystem::path> TakePrintedPages(const std::filesystem::path& runtimeFolder,
                                               int count);

} // namespace norvelo
