// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/strings.h"

#include <QString>

namespace norvelo {

// The string table's texts as QStrings (see Strings).
inline QString uiString(int id, UiLanguage lang)
{
    const auto text = Strings::get(id, lang);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString uiStringById(int id)
{
    const auto text = Strings::byId(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A window's own text that is not in the string table, in the three languages.
struct UiText {
    const char* zh;
    const char* en;
    const char* ja;
};

// A window's own texts that are not in the string table: a row with `ja`, `en` and `zh`
// members in whatever order, in the language asked for (Japanese by default).
template <typename Row> QString PickText(const Row& row, UiLanguage lang)
{
    switch (lang) {
    case UiLanguage::Chinese:
        return QString::fromUtf8(row.zh);
    case UiLanguage::English:
        return QString::fromUtf8(row.en);
    case UiLanguage::Japanese:
        break;
    }
    return QString::fromUtf8(row.ja);
}

} // namespace norvelo
