// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QIcon>
#include <QVariant>

#include <cstdint>

namespace norvelo {

// How the own and the friends' document lists show a row's state: a padlock for a protected
// document, an arrow into a tray for a copy kept here (SharedDocEntry's state 0 to 3).
QIcon DocumentStateIcon(std::uint32_t state);

// The lists' column heads: the state, the page count and the title.
QVariant DocumentListHeader(int section, UiLanguage lang);

} // namespace norvelo
