// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/dialog_kit.h"

#include "controls/ui_text.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPalette>

namespace norvelo {

// Builds the red message label and the masked password edit, fetches texts by language, and runs a
// one-button box that can still be refused. The label and the edit belong to their Qt parent when
// one is given. For the box, an event filter notes a refusal, which AskOkOnly() weighs together
// with the clicked button.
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

namespace {

// A message box makes its only button the escape button, so Esc and the close button would
// count as OK; this tells them apart.
class RefusalWatch : public QObject {
public:
    // Set but never cleared, so one watch serves one box.
    bool refused = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close ||
            (event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape))
            refused = true;
        // The event is only noted, not consumed, so the box still closes in its usual way.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool AskOkOnly(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    RefusalWatch watch;
    box.installEventFilter(&watch);
    box.exec();
    return !watch.refused && box.clickedButton() == box.button(QMessageBox::Ok);
}

QString textOf(int stringId, UiLanguage lang)
{
    return uiString(stringId, lang);
}

} // namespace norvelo
