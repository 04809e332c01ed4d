// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/msg_panes.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace norvelo::chat {

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

namespace {

bool leftDragOnly(const QMouseEvent* event)
{
    return event->buttons() == Qt::LeftButton;
}

} // namespace

CMsgBoard::CMsgBoard(QWidget* parent)
    : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CMsgBoard::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    Q_EMIT activated();
}

void CMsgBoard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT activated();
    QTextEdit::mousePressEvent(event);
}

void CMsgBoard::mouseMoveEvent(QMouseEvent* event)
{
    if (leftDragOnly(event))
        Q_EMIT activated();
    QTextEdit::mouseMoveEvent(event);
}

void CMsgBoard::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape in the history do nothing at all.
    if (isEnterKey(event->key()) || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

CMsgEdit::CMsgEdit(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(true);
    setTabChangesFocus(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void CMsgEdit::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    Q_EMIT editActivity(false);
}

void CMsgEdit::mousePressEvent(QMouseEvent* event)
{
    QTextEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT editActivity(false);
}

void CMsgEdit::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    if (leftDragOnly(event))
        Q_EMIT editActivity(false);
}

void CMsgEdit::keyPressEvent(QKeyEvent* event)
{
    // Enter sends before the control can take it, so no paragraph mark is left at the caret to
    // travel inside the message.
    if (isEnterKey(event->key())) {
        event->accept();
        Q_EMIT editActivity(false);
        Q_EMIT sendRequested();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->ignore(); // the window swallows it
        return;
    }
    QTextEdit::keyPressEvent(event);
    Q_EMIT editActivity(true);
}

} // namespace norvelo::chat
