// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/color_list_model.h"

#include <algorithm>

namespace norvelo {

// Keeps the rows in one list and tells attached views of each change. Appending goes through
// insertion, changes to the number of rows are bracketed by Qt's begin and end calls, and in-place
// edits finish in changed(). Row numbers are checked by valid() before access: getters answer a
// bad row with a default value, setters and removal with false. data() maps the roles the delegate
// reads to the fields of a row.
ColorListModel::ColorListModel(QObject* parent)
    : QAbstractListModel(parent)
{}

int ColorListModel::appendRow(const QString& text, const CListItemColors& colors,
                              const QVariant& value)
{
    return insertRow(rowCount(), text, colors, value);
}

int ColorListModel::insertRow(int row, const QString& text, const CListItemColors& colors,
                              const QVariant& value)
{
    // Clamped before beginInsertRows(), which must be told the final position: with 3 rows, 10
    // becomes 3 and appends, -5 becomes 0.
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    m_rows.insert(row, Row{text, colors, value});
    endInsertRows();
    return row;
}

bool ColorListModel::removeRowAt(int row)
{
    if (!valid(row))
        return false;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    return true;
}

void ColorListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ColorListModel::findText(const QString& text) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Exact, case-sensitive comparison: "Ann" does not match "ann".
        if (m_rows.at(i).text == text)
            return i;
    }
    return -1;
}

QString ColorListModel::text(int row) const
{
    return valid(row) ? m_rows.at(row).text : QString();
}

CListItemColors ColorListModel::colors(int row) const
{
    return valid(row) ? m_rows.at(row).colors : CListItemColors(0);
}

QVariant ColorListModel::value(int row) const
{
    return valid(row) ? m_rows.at(row).value : QVariant();
}

bool ColorListModel::setText(int row, const QString& text)
{
    if (!valid(row))
        return false;
    m_rows[row].text = text;
    changed(row);
    return true;
}

bool ColorListModel::setColors(int row, const CListItemColors& colors)
{
    if (!valid(row))
        return false;
    m_rows[row].colors = colors;
    changed(row);
    return true;
}

bool ColorListModel::setTextColor(int row, QColor color)
{
    // The row test must come first, because SetTextColor() already works on the row. When it
    // returns false, no change is announced.
    if (!valid(row) || !m_rows[row].colors.SetTextColor(color, 0))
        return false;
    changed(row);
    return true;
}

bool ColorListModel::setImage(int row, int imageIndex)
{
    if (!valid(row))
        return false;
    m_rows[row].colors.SetImage(imageIndex);
    changed(row);
    return true;
}

int ColorListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ColorListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !valid(index.row()))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.text;
    case Qt::ForegroundRole:
        return row.colors.GetTextColor(0);
    case Qt::BackgroundRole:
        return row.colors.GetBackColor(0);
    case ImageIndexRole:
        return row.colors.GetImage();
    case ColorsRole:
        return QVariant::fromValue(row.colors);
    case UserValueRole:
        return row.value;
    default:
        return {};
    }
}

void ColorListModel::changed(int row)
{
    // No roles are named in the signal, so views take all of the row's data as changed.
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

} // namespace norvelo
