// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/strings.h"

#include "res/strings_table.h"

#include <algorithm>

namespace norvelo {
namespace {

const strings_table::IdEntry* findId(int id)
{
    const auto* begin = strings_table::kIds;
    const auto* end = strings_table::kIds + strings_table::kIdCount;
    const auto* it = std::lower_bound(
        begin, end, id, [](const strings_table::IdEntry& e, int key) { return e.id < key; });
    if (it == end || it->id != id)
        return nullptr;
    return it;
}

std::string_view textOf(const strings_table::Row& row, UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return row.zh;
    case UiLanguage::English:
        return row.en;
    case UiLanguage::Japanese:
        return row.ja;
    }
    return {};
}

} // namespace

std::string_view Strings::get(int id, UiLanguage lang)
{
    const auto* entry = findId(id);
    if (!entry)
        return {};
    return textOf(strings_table::kRows[entry->row], lang);
}

std::string_view Strings::byId(int id)
{
    const auto* entry = findId(id);
    if (!entry)
        return {};
    return textOf(strings_table::kRows[entry->row], uiLanguageFromInt(entry->language));
}

std::optional<UiLanguage> Strings::languageOf(int id)
{
    const auto* entry = findId(id);
    if (!entry)
        return std::nullopt;
    return uiLanguageFromInt(entry->language);
}

} // namespace norvelo
