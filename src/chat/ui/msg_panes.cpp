// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/msg_panes.h"

#include "chat/ui/chat_ids.h"
#include "chat/ui/chat_texts.h"
#include "chat/ui/format_bar.h"
#include "controls/command_action.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>

#include <cmath>

namespace norvelo::chat {

// Turns the focus, mouse and key events of the two chat panes into an active flag, a shown or
// hidden selection and signals for the window. The shared base holds the flag, the selection
// colours and the context menu; the history adds a selection that survives hiding, the input box
// adds sending on Enter, plain-text pasting and the link to the formatting bar. The focus, press
// and drag handlers mark the pane active before they emit, so a slot that asks isActive() gets the
// new state. Before the formatting bar is synced, QTextEdit handles the event, because the bar
// must show the format at the caret's new place.
bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

namespace {

// Compares the whole set of held buttons, because a move event has no button of its own: left held
// together with right does not count as a drag.
bool leftDragOnly(const QMouseEvent* event)
{
    return event->buttons() == Qt::LeftButton;
}

} // namespace

// ---------------------------------------------------------------- both panes

ChatPane::ChatPane(QWidget* parent)
    : QTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Our own menu replaces Qt's.
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ChatPane::focusOutEvent(QFocusEvent* event)
{
    // A menu opened over the window (the menu bar, a context menu) leaves the pane active, so
    // that its commands still act on it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::MenuBarFocusReason)
        m_active = false;
    QTextEdit::focusOutEvent(event);
}

void ChatPane::setSelectionHidden(bool hidden)
{
    if (m_selectionHidden == hidden)
        return;
    m_selectionHidden = hidden;
    applySelectionPalette();
}

// Recolours the selection instead of removing it, so Copy still works on a hidden one. Hidden, it
// takes the pane's own Base and Text colours; shown again, it takes the parent's highlight
// colours, since setPalette() has overwritten the pane's own.
void ChatPane::applySelectionPalette()
{
    QPalette p = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QPalette standard = parentWidget() ? parentWidget()->palette() : QPalette();
        p.setColor(group, QPalette::Highlight,
                   m_selectionHidden ? p.color(group, QPalette::Base)
                                     : standard.color(group, QPalette::Highlight));
        p.setColor(group, QPalette::HighlightedText,
                   m_selectionHidden ? p.color(group, QPalette::Text)
                                     : standard.color(group, QPalette::HighlightedText));
    }
    setPalette(p);
}

// The enabled states are fixed while the menu is built, so it has to be built afresh for each
// opening. In the read-only history Paste is greyed whatever the clipboard holds.
QMenu* ChatPane::buildContextMenu()
{
    auto* menu = new QMenu(this);
    const bool hasSelection = textCursor().hasSelection();
    const bool hasText = !document()->isEmpty();
    auto add = [this, menu](ChatCommand c, bool enabled) {
        QAction* a = menu->addAction(ChatContextMenuText(toInt(c), m_language));
        setCommandId(a, toInt(c));
        a->setEnabled(enabled);
        return a;
    };
    connect(add(ChatCommand::Copy, hasSelection), &QAction::triggered, this, &QTextEdit::copy);
    QAction* paste = add(ChatCommand::Paste, !isReadOnly() && canPaste());
    connect(paste, &QAction::triggered, this, &QTextEdit::paste);
    menu->addSeparator();
    connect(add(ChatCommand::SelectAll, hasText), &QAction::triggered, this, &QTextEdit::selectAll);
    return menu;
}

void ChatPane::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
    // opening would leave one more child on the pane.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(QPoint(5, 5))
                          : event->globalPos();
    menu->popup(at);
}

// ---------------------------------------------------------------- history

CMsgBoard::CMsgBoard(QWidget* parent)
    : ChatPane(parent)
{
    setReadOnly(true);
    // setReadOnly() sets interaction flags of its own, so these must come after it; they add
    // selecting by keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CMsgBoard::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    markActive();
    Q_EMIT activated();
}

void CMsgBoard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        markActive();
        Q_EMIT activated();
        Q_EMIT clicked();
        setSelectionHidden(false);
    }
    QTextEdit::mousePressEvent(event);
}

void CMsgBoard::mouseMoveEvent(QMouseEvent* event)
{
    if (leftDragOnly(event)) {
        markActive();
        Q_EMIT activated();
    }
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

void CMsgBoard::hideEvent(QHideEvent* event)
{
    const QTextCursor c = textCursor();
    // The start is never greater than the end, so which of them held the caret is lost: when the
    // pane is shown again, the caret sits at the later one.
    m_savedStart = c.selectionStart();
    m_savedEnd = c.selectionEnd();
    QTextEdit::hideEvent(event);
}

void CMsgBoard::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    QTextCursor c(document());
    // characterCount() includes the final paragraph mark, so the last valid position is one less.
    // With "hello" it is 5, and a saved selection from 3 to 8 comes back as 3 to 5; setPosition()
    // would refuse 8.
    const int last = document()->characterCount() - 1;
    if (m_savedStart == m_savedEnd) {
        // A pane shown again shows the end of the conversation.
        c.movePosition(QTextCursor::End);
    } else {
        c.setPosition(std::min(m_savedStart, last));
        c.setPosition(std::min(m_savedEnd, last), QTextCursor::KeepAnchor);
    }
    setTextCursor(c);
}

// ---------------------------------------------------------------- input

CMsgEdit::CMsgEdit(QWidget* parent)
    : ChatPane(parent)
{
    setAcceptRichText(true);
    setTabChangesFocus(false);
}

void CMsgEdit::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    markActive();
    Q_EMIT editActivity(false);
}

void CMsgEdit::mousePressEvent(QMouseEvent* event)
{
    QTextEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        SyncFormatBar();
        markActive();
        Q_EMIT editActivity(false);
        Q_EMIT clicked();
        setSelectionHidden(false);
    }
}

void CMsgEdit::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    if (leftDragOnly(event)) {
        markActive();
        Q_EMIT editActivity(false);
    }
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
    SyncFormatBar();
    Q_EMIT editActivity(true);
}

void CMsgEdit::SyncFormatBar()
{
    // Tested before the bar pointer, so an empty box asks for the face and size even when no bar
    // is set.
    if (document()->isEmpty()) {
        Q_EMIT fontChangeRequested();
        return;
    }
    if (!m_formatBar)
        return;
    const QTextCharFormat f = textCursor().charFormat();
    m_formatBar->SetEffects(f.fontWeight() >= QFont::DemiBold, f.fontItalic(), f.fontUnderline());
    const QStringList families = f.fontFamilies().toStringList();
    const QString face = families.isEmpty() ? QString() : families.front();
    if (!face.isEmpty() && face.compare(m_formatBar->FontName(), Qt::CaseInsensitive) != 0)
        m_formatBar->SelectFontName(face);
    // An unset size reads as 0 and leaves the bar alone; 10.5 points round to 11.
    const int points = static_cast<int>(std::lround(f.fontPointSize()));
    if (points > 0 && points != m_formatBar->FontSize())
        m_formatBar->SelectFontSize(points);
}

bool CMsgEdit::canInsertFromMimeData(const QMimeData* source) const
{
    // canPaste() asks this too, so data without text, a bare image for one, also greys Paste in
    // the context menu.
    return source && source->hasText();
}

void CMsgEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    // The typed format, not the clipboard's.
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace norvelo::chat
