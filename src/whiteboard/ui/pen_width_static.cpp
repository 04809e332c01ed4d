// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/pen_width_static.h"

#include "whiteboard/paint_stroke.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace norvelo {

// Draws the width rows and turns left clicks into a width index. Painting and hit testing both
// take the row height as height / kRows, at least 1, so the two must change together. The
// selection counts from 1, while the signal carries an index from 0.
CPenWidthStatic::CPenWidthStatic(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ctl_%1").arg(kControlId));
}

bool CPenWidthStatic::selectorActive(int tool)
{
    return isDrawingTool(tool) && tool != toInt(PaintTool::FillRect) &&
           tool != toInt(PaintTool::FillCircle);
}

int CPenWidthStatic::widthRowAt(int y, int height)
{
    // At a height of 73 a row is 14 pixels: y 30 is row 2, and y 72 gives 5, below the last row.
    const int rowHeight = std::max(1, height / kRows);
    return std::max(0, y) / rowHeight;
}

void CPenWidthStatic::SetTool(int tool)
{
    m_tool = tool;
    update();
}

void CPenWidthStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (!selectorActive(m_tool))
        return;
    const int rowHeight = std::max(1, height() / kRows);
    for (int i = 1; i <= kRows; ++i) {
        const int top = (i - 1) * rowHeight;
        const bool selected = i == m_selected;
        if (selected)
            p.fillRect(QRect(0, top, width(), rowHeight), QColor(0, 0, 255));
        // The bar is as thick as its width and centred: row 3 of 14-pixel rows begins at 28, and
        // its bar at 28 + 7 - 1 = 34.
        p.fillRect(QRect(7, top + rowHeight / 2 - i / 2, width() - 13, i),
                   selected ? Qt::white : Qt::black);
    }
}

void CPenWidthStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (selectorActive(m_tool)) {
        const int row = widthRowAt(event->position().toPoint().y(), height());
        // A click in the pixels left over below the rows keeps the old choice.
        if (row < kRows)
            m_selected = row + 1;
    }
    update();
    emit penWidthChosen(m_selected - 1);
}

} // namespace norvelo
