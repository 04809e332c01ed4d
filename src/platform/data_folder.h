// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace norvelo {

// Where the client keeps its files ("beside the executable"): $NORVELO_HOME when set, else the
// executable's folder when it is writable, else $XDG_DATA_HOME/norvelo (~/.local/share/norvelo).
struct DataFolderInputs {
    const char* norveloHome = nullptr;
    std::filesystem::path executableFolder;
    bool executableFolderWritable = false;
    const char* xdgDataHome = nullptr;
    const char* home = nullptr;
};
std::filesystem::path ResolveDataFolder(const DataFolderInputs& in);

// The rule applied to this process's environment; the folder is created when missing.
std::filesystem::path DataFolder();
std::filesystem::path ExecutableFolder();

// Replaces `path` with `bytes` through a temporary file in the same folder, flushed and renamed,
// so a crash leaves either the old or the new content, never a torn file.
Result<bool> WriteFileAtomically(const std::filesystem::path& path,
                                 std::span<const std::uint8_t> bytes);

enum class ReadStatus { Ok, Missing, Unreadable };
struct FileContents {
    ReadStatus status = ReadStatus::Missing;
    std::vector<std::uint8_t> bytes;
    std::string error;
};
FileContents ReadWholeFile(const std::filesystem::path& path);

} // namespace norvelo
