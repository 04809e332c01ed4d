// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/strings.h"

#include "res/strings_table.h"

#include <algorithm>

namespace norvelo {
namespace {

// Looks texts up by id in the generated table. A binary search over kIds finds the entry, whose
// row number leads to the text in kRows; the language then picks the column, either the caller's
// or the one the id belongs to. An unknown id ends as an empty text or nullopt, never as an error.
// The search relies on kIds being sorted by id.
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

// The generator refuses a table that is not UTF-8, so only well-formed sequences arrive here.
std::u16string utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    // No character takes more UTF-16 units than UTF-8 bytes, so this never has to grow.
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        // The lead byte gives the length: E4 B8 AD has three bytes, and 4, 0x38 and 0x2D join to
        // U+4E2D.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1Fu
                     : length == 3 ? lead & 0x0Fu
                                   : lead & 0x07u;
        for (std::size_t k = 1; k < length && i + k < in.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3Fu);
        i += length;
        // Characters past U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, which becomes D83D
        // DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace

std::string_view Strings::get(int id, UiLanguage lang)
{
    const auto* entry = findId(id);
    if (!entry)
        return {};
    return textOf(strings_table::kRows[entry->row], lang);
}

std::u16string Strings::getUtf16(int id, UiLanguage lang)
{
    return utf8ToUtf16(get(id, lang));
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
