// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/dialog_kit.h"

#include "controls/ui_text.h"

#include <QPalette>

namespace norvelo {

QLabel* makeMessageLine(QWidget* parent, int id)
{
    auto* label = named(new QLabel(parent), id);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(p);
    return label;
}

QLineEdit* makePasswordEdit(QWidget* parent, int id, int maxLength)
{
    auto* edit = named(new QLineEdit(parent), id);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(maxLength);
    return edit;
}

QString textOf(int stringId, UiLanguage lang)
{
    return uiString(stringId, lang);
}

} // namespace norvelo
