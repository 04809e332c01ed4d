// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/standard_bar_ctrl.h"

#include "controls/command_action.h"
#include "controls/ui_text.h"
#include "res/resource_images.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace norvelo {

// Runs a tool bar on actions that carry command numbers. Two strips are sliced into image lists,
// iconFor() pairs their entries by index, and insertButton() makes the action from the result.
// Icons are fixed at that moment, so both strips should be loaded before the buttons that use
// them. Clicks return through actionTriggered, while tool-tip events are caught by a filter on the
// button widgets and answered by tooltipText().
CStandardBarCtrl::CStandardBarCtrl(QWidget* parent)
    : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolBar::actionTriggered, this, [this](QAction* action) {
        if (const int id = commandIdOf(action))
            emit commandTriggered(id);
    });
}

bool CStandardBarCtrl::loadImages(int bitmapId, int imageWidth, QRgb mask)
{
    const QImage strip = ResourceImages::bitmap(bitmapId);
    if (strip.isNull())
        return false;
    // A strip that yields no images still replaces the old list and the remembered number, and
    // then gives false; a missing bitmap changes nothing.
    m_normal = ResourceImages::sliceStrip(strip, imageWidth, mask);
    m_lastBitmapId = bitmapId;
    return !m_normal.isEmpty();
}

bool CStandardBarCtrl::loadHotImages(int bitmapId, int imageWidth, QRgb mask)
{
    const QImage strip = ResourceImages::bitmap(bitmapId);
    if (strip.isNull())
        return false;
    m_hot = ResourceImages::sliceStrip(strip, imageWidth, mask);
    m_lastBitmapId = bitmapId;
    return true;
}

bool CStandardBarCtrl::create()
{
    if (m_normal.isEmpty())
        return false;
    setObjectName(QStringLiteral("ctl_%1").arg(m_lastBitmapId));
    // The first normal image sets the icon size of the whole bar; the check above keeps first()
    // off an empty list.
    setIconSize(m_normal.first().size());
    m_created = true;
    return true;
}

QIcon CStandardBarCtrl::iconFor(int imageIndex) const
{
    QIcon icon;
    if (imageIndex >= 0 && imageIndex < m_normal.size())
        icon.addPixmap(m_normal.at(imageIndex), QIcon::Normal);
    // Each list is checked by itself: with 10 normal and 8 hot images, index 9 gets a normal
    // picture only. An index outside both gives an empty icon.
    if (imageIndex >= 0 && imageIndex < m_hot.size())
        icon.addPixmap(m_hot.at(imageIndex), QIcon::Active);
    return icon;
}

QAction* CStandardBarCtrl::addButton(int commandId, int imageIndex)
{
    return insertButton(static_cast<int>(actions().size()), commandId, imageIndex);
}

QAction* CStandardBarCtrl::insertButton(int position, int commandId, int imageIndex)
{
    if (!m_created)
        return nullptr;
    const auto list = actions();
    // With 3 buttons, position 7 becomes 3, for which insertAction() below gets nullptr and
    // appends; -2 becomes 0 and goes in front.
    position = std::clamp(position, 0, static_cast<int>(list.size()));
    auto* action = new QAction(iconFor(imageIndex), QString(), this);
    setCommandId(action, commandId);
    insertAction(position < list.size() ? list.at(position) : nullptr, action);
    // The button widget exists only once the action is in the bar, so the filter that serves its
    // tips is attached after insertAction().
    if (QWidget* w = widgetForAction(action))
        w->installEventFilter(this);
    return action;
}

bool CStandardBarCtrl::deleteButton(int position)
{
    const auto list = actions();
    if (position < 0 || position >= list.size())
        return false;
    QAction* action = list.at(position);
    removeAction(action);
    // removeAction() only takes the action off the bar; without the delete it would live on as the
    // bar's child.
    delete action;
    return true;
}

QAction* CStandardBarCtrl::button(int commandId) const
{
    for (QAction* action : actions()) {
        if (commandIdOf(action) == commandId)
            return action;
    }
    return nullptr;
}

void CStandardBarCtrl::setButtonEnabled(int commandId, bool enabled)
{
    if (QAction* action = button(commandId))
        action->setEnabled(enabled);
}

QString CStandardBarCtrl::tooltipText(int commandId) const
{
    QString text;
    if (m_provider)
        text = m_provider(commandId);
    if (text.isEmpty()) {
        // A tooltip menu that lacks the command leaves the tip empty, and the string table is not
        // tried. The QPointer turns null when the menu is destroyed, which brings the string table
        // back.
        if (m_tooltipMenu) {
            if (const QAction* item = findCommandAction(m_tooltipMenu, commandId))
                text = item->text();
        } else {
            text = uiStringById(commandId);
        }
    }
    return text.left(kMaxTooltip);
}

bool CStandardBarCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* tool = qobject_cast<QToolButton*>(watched);
        if (tool && tool->defaultAction()) {
            const QString text = tooltipText(commandIdOf(tool->defaultAction()));
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, tool);
            // Ends the event here, also for an empty tip, so the button does not go on to handle
            // it itself.
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}

void CStandardBarCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepting the event keeps it from travelling on to the parent widget.
    event->accept();
}

} // namespace norvelo
