// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Layout of the table that the build generates from strings.tsv (strings_table.cpp in the
// build folder). Only strings.cpp reads it.

#include <cstddef>
#include <string_view>

namespace norvelo::strings_table {

struct Row {
    std::string_view ja;
    std::string_view en;
    std::string_view zh;
};

// One entry per string id, sorted by id; `language` is the UiLanguage number of the column
// the id belongs to.
struct IdEntry {
    int id;
    int row;
    int language;
};

extern const Row kRows[];
extern const std::size_t kRowCount;
extern const IdEntry kIds[];
extern const std::size_t kIdCount;

} // namespace norvelo::strings_table
