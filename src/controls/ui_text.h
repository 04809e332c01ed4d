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

} // namespace norvelo
