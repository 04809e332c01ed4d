// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers shared by the login, account and password windows.

#include "res/ui_language.h"

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <string>

namespace norvelo {

// Gives a widget its "ctl_<id>" name and returns it.
template <typename W> W* named(W* widget, int id)
{
    widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
    return widget;
}

// A message line: red text, shown as plain text.
QLabel* makeMessageLine(QWidget* parent, int id);
// A masked edit of at most `maxLength` characters.
QLineEdit* makePasswordEdit(QWidget* parent, int id, int maxLength);

QString textOf(int stringId, UiLanguage lang);
// An information box with one OK button that is an answer only when clicked: Esc and the
// title bar's close button put it away as a refusal.
bool AskOkOnly(QWidget* parent, const QString& title, const QString& text);
inline std::u16string toU16(const QString& s)
{
    return s.toStdU16String();
}
inline QString fromU16(std::u16string_view s)
{
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

} // namespace norvelo
