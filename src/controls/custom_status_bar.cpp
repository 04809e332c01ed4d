// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/custom_status_bar.h"

#include "controls/command_action.h"
#include "controls/icon_menu.h"
#include "res/resource_ids.h"

#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace norvelo {
namespace {

// Lays out three sunken label panes and turns a left click on the last into a popup of presence
// commands. The popup is built afresh for each click from a fixed table, its texts looked up by
// command id in the menu source, so it follows the texts that menu has at that moment. The choice
// leaves through presenceCommand(); the bar does not change its presence icon by itself, the owner
// sets it.
constexpr int kIconPaneWidth = 20;
constexpr int kPresencePaneWidth = 70;
constexpr int kMinHeight = 20;
constexpr int kIconSize = 16;
constexpr int kPresenceImageWidth = 18;
constexpr QRgb kWhite = 0xffffffu;

struct PresenceItem {
    CommandId command;
    int image;
};
// The order here is the order of the popup's items; the image numbers do not follow it.
constexpr PresenceItem kPresenceItems[] = {
    {CommandId::PresenceOnline, 1},
    {CommandId::PresenceOffline, 0},
    {CommandId::PresenceAway, 2},
};

} // namespace

CCustomStatusBar::CCustomStatusBar(QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (int i = 0; i < kPaneCount; ++i) {
        m_panes[i] = new QLabel(this);
        m_panes[i]->setObjectName(QStringLiteral("pane_%1").arg(i));
        m_panes[i]->setFrameShape(QFrame::Panel);
        m_panes[i]->setFrameShadow(QFrame::Sunken);
    }
    // Pane 0 takes what the two fixed panes leave; a long text must not widen the window.
    m_panes[0]->setMinimumWidth(1);
    m_panes[1]->setAlignment(Qt::AlignCenter);
    m_panes[2]->setAlignment(Qt::AlignCenter);
    m_panes[1]->setFixedWidth(kIconPaneWidth);
    m_panes[2]->setFixedWidth(kPresencePaneWidth);
    addWidget(m_panes[0], 1);
    // Permanent widgets sit at the far end in the order they are added, so the panes run 0, 1, 2.
    addPermanentWidget(m_panes[1]);
    addPermanentWidget(m_panes[2]);
}

CCustomStatusBar::~CCustomStatusBar() = default;

QSize CCustomStatusBar::minimumSizeHint() const
{
    QSize size = QStatusBar::minimumSizeHint();
    // The largest height wins: a base minimum of 18 and a size hint of 26 give 26, not 20.
    size.setHeight(std::max({kMinHeight, size.height(), sizeHint().height()}));
    return size;
}

void CCustomStatusBar::setStatusText(const QString& text)
{
    m_panes[0]->setText(text);
}

QString CCustomStatusBar::statusText() const
{
    return m_panes[0]->text();
}

void CCustomStatusBar::setStatusIcon(const QIcon& icon)
{
    m_panes[1]->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize));
}

void CCustomStatusBar::setPresenceIcon(const QIcon& icon)
{
    m_panes[2]->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize));
}

QRect CCustomStatusBar::paneRect(int pane) const
{
    if (pane < 0 || pane >= kPaneCount)
        return {};
    return m_panes[pane]->geometry();
}

int CCustomStatusBar::paneAt(const QPoint& pos) const
{
    for (int i = 0; i < kPaneCount; ++i) {
        // A point in a gap between panes matches none, so a click there opens no popup.
        if (m_panes[i]->geometry().contains(pos))
            return i;
    }
    return -1;
}

std::unique_ptr<CIconMenu> CCustomStatusBar::buildPresenceMenu() const
{
    auto menu = std::make_unique<CIconMenu>();
    menu->loadImages(toInt(BitmapId::PresenceImages), kPresenceImageWidth, kWhite);
    for (const auto& item : kPresenceItems) {
        // m_menuSource turns null when its widget is destroyed, and findCommandAction() answers a
        // null root with nullptr; the items are then added with empty texts.
        const QAction* source = findCommandAction(m_menuSource, toInt(item.command));
        menu->addItem(toInt(item.command), source ? source->text() : QString(), item.image);
    }
    return menu;
}

void CCustomStatusBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && paneAt(event->position().toPoint()) == 2) {
        if (m_openMenu)
            m_openMenu->close();
        CIconMenu* menu = buildPresenceMenu().release();
        // The window flags are passed on because setParent() without them would turn the popup
        // into an embedded child widget. From here the bar owns the released menu.
        menu->setParent(this, menu->windowFlags());
        // Closing deletes the menu, after which the QPointer m_openMenu reads null again.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu, &CIconMenu::commandChosen, this, &CCustomStatusBar::presenceCommand);
        m_openMenu = menu;
        menu->popup(event->globalPosition().toPoint());
    }
    QStatusBar::mousePressEvent(event);
}

} // namespace norvelo
