// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/color_menu.h"

#include "whiteboard/paint_stroke.h"

#include <QActionGroup>
#include <QPainter>
#include <QPixmap>

namespace norvelo {

namespace {

// Builds a menu of five checkable colour swatches taken from PenColorTable and reports a pick as a
// command number. The exclusive group moves the mark as soon as an action is clicked, but
// currentId() changes only through setCurrentId.
QIcon swatch(Rgb c)
{
    QPixmap pixmap(40, 14);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    p.setBrush(QColor(c.r, c.g, c.b));
    // A one-pixel outline reaches one pixel past the QRect, so 39 by 13 fills the 40 by 14 pixmap
    // exactly.
    p.drawRect(QRect(0, 0, 39, 13));
    return QIcon(pixmap);
}

} // namespace

CColorMenu::CColorMenu(QWidget* parent)
    : QMenu(parent)
    , m_group(new QActionGroup(this))
{
    m_group->setExclusive(true);
    for (int i = 0; i < kColours; ++i) {
        const int command = kFirstCommand + i;
        QAction* a = addAction(swatch(PenColorTable[static_cast<std::size_t>(i)]), QString());
        a->setObjectName(QStringLiteral("cmd_%1").arg(command));
        a->setCheckable(true);
        a->setData(command);
        m_group->addAction(a);
        connect(a, &QAction::triggered, this, [this, command] { emit colourCommand(command); });
    }
    setCurrentId(kFirstCommand);
}

void CColorMenu::setCurrentId(int command)
{
    // A command outside 11805 to 11809 changes nothing; 11807 checks the action at index 2.
    if (command < kFirstCommand || command >= kFirstCommand + kColours)
        return;
    m_current = command;
    m_group->actions().at(command - kFirstCommand)->setChecked(true);
}

} // namespace norvelo
