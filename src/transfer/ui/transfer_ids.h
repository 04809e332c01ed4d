// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace norvelo::transfer {

// The controls of the two transfer windows, by their numbers.
enum class SendControl : int {
    Close = 1,
    Progress = 1068,
    Status = 1074,
    FileName = 1076,
    FileSize = 1080,
    NameLabel = 1159,
    SizeLabel = 1160,
};

enum class RecvControl : int {
    Cancel = 2,
    Progress = 1069,
    Save = 1072,
    FileName = 1141,
    FileSize = 1142,
    Status = 1143,
    NameLabel = 1162,
    SizeLabel = 1164,
    FolderLabel = 1166,
};

constexpr int toInt(SendControl c)
{
    return static_cast<int>(c);
}
constexpr int toInt(RecvControl c)
{
    return static_cast<int>(c);
}

} // namespace norvelo::transfer
