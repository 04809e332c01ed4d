// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chat window's two rich-text panes: the read-only history CMsgBoard and the input box
// CMsgEdit. Both tell their window when they become active and, the input box, of every key.
// A pane is active from its focus, a click or a drag with the left button until it loses the
// focus; the window's Edit commands act on the active one.

#include "res/ui_language.h"

#include <QTextEdit>

namespace norvelo::chat {

class CFormatToolBarCtrl;

// What both panes share: the active flag, the hidden selection and the context menu.
class ChatPane : public QTextEdit {
    Q_OBJECT
public:
    bool isActive() const { return m_active; }
    // A hidden selection stays in place but is drawn as plain text.
    void setSelectionHidden(bool hidden);
    bool isSelectionHidden() const { return m_selectionHidden; }
    void SetLanguage(UiLanguage lang) { m_language = lang; }
    UiLanguage language() const { return m_language; }
    // The context menu as it opens now, in the pane's language; the caller owns it.
    QMenu* buildContextMenu();

protected:
    explicit ChatPane(QWidget* parent);
    void markActive() { m_active = true; }
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applySelectionPalette();

    bool m_active = false;
    bool m_selectionHidden = false;
    UiLanguage m_language = UiLanguage::Japanese;
};

class CMsgBoard final : public ChatPane {
    Q_OBJECT
public:
    explicit CMsgBoard(QWidget* parent = nullptr);

Q_SIGNALS:
    // The pane got the focus, was clicked, or the mouse moved over it with the left button down.
    void activated();
    // The pane was clicked: the input box hides its selection.
    void clicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int m_savedStart = 0;
    int m_savedEnd = 0;
};

class CMsgEdit final : public ChatPane {
    Q_OBJECT
public:
    explicit CMsgEdit(QWidget* parent = nullptr);

    void SetFormatBar(CFormatToolBarCtrl* bar) { m_formatBar = bar; }
    // Shows the format at the caret on the formatting bar; an empty box asks its window for the
    // bar's face and size instead.
    void SyncFormatBar();

Q_SIGNALS:
    // keyPressed: a key other than Enter was pressed; otherwise the box was activated (focus,
    // click, drag) or Enter was pressed.
    void editActivity(bool keyPressed);
    // Enter, with or without Shift or Control.
    void sendRequested();
    // The box became empty: the bar's face and size are to be applied again.
    void fontChangeRequested();
    // The box was clicked: the history pane hides its selection.
    void clicked();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Pasted and dropped text comes without its formatting.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    CFormatToolBarCtrl* m_formatBar = nullptr;
};

// Enter and Return, whatever the modifiers.
bool isEnterKey(int key);

} // namespace norvelo::chat
