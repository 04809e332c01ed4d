// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/ui_language.h"

#include <QString>

class QMenu;
class QMenuBar;

namespace norvelo {

// The main menu and the tray menu in the three languages. Every item carries its command
// number (see command_action.h); popups carry none.

// The text of a menu item in a language; empty for an unknown command.
QString MenuText(int commandId, UiLanguage lang);

// Replaces the bar's menus with the main menu of `lang` (File, View, Manager).
void FillMainMenu(QMenuBar* bar, UiLanguage lang);

// Replaces the menu's items with the tray menu of `lang` (Open, Quit).
void FillTrayMenu(QMenu* menu, UiLanguage lang);

} // namespace norvelo
