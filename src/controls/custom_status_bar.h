// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/icon_menu.h"

#include <QIcon>
#include <QPointer>
#include <QStatusBar>

#include <memory>

class QLabel;

namespace norvelo {

// The main window's status bar: pane 0 the status text, pane 1 the status icon, pane 2 the
// presence icon. Panes 1 and 2 are 20 and 70 pixels wide, pane 0 takes the rest; minimum height 20.
// A left click in pane 2 opens the presence popup (commands 600, 601, 602 with the presence
// images 1, 0, 2 of bitmap 423 and the texts the presence menu source has for them); the
// chosen command comes out of presenceCommand(). UI thread only.
class CCustomStatusBar : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPaneCount = 3;

    explicit CCustomStatusBar(QWidget* parent = nullptr);
    ~CCustomStatusBar() override;

    void setStatusText(const QString& text);
    QString statusText() const;
    // A null icon empties the pane (the blink's dark phase).
    void setStatusIcon(const QIcon& icon);
    void setPresenceIcon(const QIcon& icon);

    // The menu whose items 600, 601 and 602 give the popup's texts (usually the main menu);
    // see findCommandAction(). Not owned.
    void setPresenceMenuSource(QWidget* menu) { m_menuSource = menu; }

    // Pane geometry in the bar's coordinates, and the pane under a point (-1 for none).
    QRect paneRect(int pane) const;
    int paneAt(const QPoint& pos) const;

    // The presence popup as a click on pane 2 builds it. Owned by the caller.
    std::unique_ptr<CIconMenu> buildPresenceMenu() const;

    // The popup now open, if any (for the owner's tests and for closing it at shut-down).
    CIconMenu* openPresenceMenu() const { return m_openMenu; }

    // At least 20 pixels, and never less than its panes need: a window short of room takes it
    // from the pages, not from the bottom of the bar.
    QSize minimumSizeHint() const override;

signals:
    void presenceCommand(int commandId);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* m_panes[kPaneCount] = {};
    QPointer<QWidget> m_menuSource;
    QPointer<CIconMenu> m_openMenu;
};

} // namespace norvelo
