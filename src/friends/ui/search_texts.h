// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of the user-search window and its result list in the three interface languages.

#include "friends/search_result_rows.h"
#include "friends/user_search.h"
#include "res/ui_language.h"

#include <QString>
#include <QStringList>

namespace norvelo::search_text {

QString caption(UiLanguage lang);
// A label or button of the window by its control number; empty for others.
QString control(int id, UiLanguage lang);
QString detailsButton(bool detailed, UiLanguage lang);
QStringList sexItems(UiLanguage lang);
QStringList ageItems(UiLanguage lang);
QStringList languageItems(UiLanguage lang);
QString columnTitle(SearchColumn column, UiLanguage lang);
int columnWidth(SearchColumn column);
// The result list's menu items (900 Call, 984 Add a Friend).
QString menuItem(int command, UiLanguage lang);
QString notLatin1(SearchField field, UiLanguage lang);
QString sendFailed(UiLanguage lang);

} // namespace norvelo::search_text
