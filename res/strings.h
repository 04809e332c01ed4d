// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <optional>
#include <string>
#include <string_view>

namespace norvelo {

// The string table, built from res/strings.tsv at compile time.
//
// Each text exists in up to three languages, and each language's copy has an id of its own
// (Japanese ids lie below 1100, English ones at 135xx-137xx, Chinese ones at 128xx-130xx).
// Any of a text's ids finds the whole row, so `get(103, UiLanguage::English)` and
// `get(13500, UiLanguage::English)` both give "Type Norvelo Name". All texts are UTF-8.
class Strings {
public:
    // The text of the row that `id` names, in `lang`. An unknown id, or a row without a text in
    // that language, gives an empty view. Views point into static storage.
    static std::string_view get(int id, UiLanguage lang = kDefaultUiLanguage);

    // get() as UTF-16, for code that holds its texts that way without Qt.
    static std::u16string getUtf16(int id, UiLanguage lang = kDefaultUiLanguage);

    // The text that `id` itself names, in the language the id belongs to: what a plain
    // look-up of that one string gives. Used for the few texts that exist in one language
    // only and are shown whatever the interface language is.
    static std::string_view byId(int id);

    // The language the id belongs to; nullopt for an unknown id.
    static std::optional<UiLanguage> languageOf(int id);

    // True when `id` names a row of the table.
    static bool contains(int id) { return languageOf(id).has_value(); }
};

} // namespace norvelo
