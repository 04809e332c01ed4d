// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/list_item_colors.h"

#include <QGuiApplication>

#include <algorithm>

namespace norvelo {

// Keeps two parallel colour vectors of equal length, filled from one palette at construction. This
// constructor passes the application's palette on to the other one. Access by index goes through
// inRange() first, which is what allows the cast to an unsigned index.
CListItemColors::CListItemColors(int count)
    : CListItemColors(count, QGuiApplication::palette())
{}

CListItemColors::CListItemColors(int count, const QPalette& palette)
{
    // A negative count becomes 0 before the cast; -1 cast directly would ask for an enormous
    // vector.
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    m_text.assign(n, palette.color(QPalette::Active, QPalette::WindowText));
    m_back.assign(n, palette.color(QPalette::Active, QPalette::Window));
}

bool CListItemColors::SetTextColor(QColor color, int index)
{
    if (!inRange(index))
        return false;
    m_text[static_cast<std::size_t>(index)] = color;
    return true;
}

QColor CListItemColors::GetTextColor(int index) const
{
    // Read from the palette at the time of the call, so it can differ from the defaults stored at
    // construction.
    if (!inRange(index))
        return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
    return m_text[static_cast<std::size_t>(index)];
}

QColor CListItemColors::GetBackColor(int index) const
{
    if (!inRange(index))
        return QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    return m_back[static_cast<std::size_t>(index)];
}

} // namespace norvelo
