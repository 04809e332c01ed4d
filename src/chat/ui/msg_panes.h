// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chat window's two rich-text panes: the read-only history CMsgBoard and the input box
// CMsgEdit. Both tell their window when they become active and, the input box, of every key.

#include <QTextEdit>

namespace norvelo::chat {

class CMsgBoard final : public QTextEdit {
    Q_OBJECT
public:
    explicit CMsgBoard(QWidget* parent = nullptr);

Q_SIGNALS:
    // The pane got the focus, was clicked, or the mouse moved over it with the left button down.
    void activated();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class CMsgEdit final : public QTextEdit {
    Q_OBJECT
public:
    explicit CMsgEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    // keyPressed: a key other than Enter was pressed; otherwise the box was activated (focus,
    // click, drag) or Enter was pressed.
    void editActivity(bool keyPressed);
    // Enter, with or without Shift or Control.
    void sendRequested();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Enter and Return, whatever the modifiers.
bool isEnterKey(int key);

} // namespace norvelo::chat
