// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/list_item_colors.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>

namespace norvelo {

// The rows of an owner-drawn list: text, colours and image (CListItemColors, one entry) and a
// value of the owner's (an id, a file name). Drawn by ColorListDelegate. UI thread only.
class ColorListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        ImageIndexRole = Qt::UserRole + 1, // int, the row's image in the list's strip
        ColorsRole,                        // CListItemColors
        UserValueRole,                     // the owner's value
    };

    explicit ColorListModel(QObject* parent = nullptr);

    // Appends a row and returns its index.
    int appendRow(const QString& text, const CListItemColors& colors, const QVariant& value = {});
    // Inserts at `row` (clamped into 0 .. rowCount()); returns the row used.
    int insertRow(int row, const QString& text, const CListItemColors& colors,
                  const QVariant& value = {});
    bool removeRowAt(int row);
    void clear();

    // The first row whose text equals `text`, or -1.
    int findText(const QString& text) const;

    QString text(int row) const;
    CListItemColors colors(int row) const;
    QVariant value(int row) const;
    bool setText(int row, const QString& text);
    bool setColors(int row, const CListItemColors& colors);
    // Shortcuts for entry 0 of the row's colours.
    bool setTextColor(int row, QColor color);
    bool setImage(int row, int imageIndex);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        QString text;
        CListItemColors colors;
        QVariant value;
    };
    bool valid(int row) const { return row >= 0 && row < m_rows.size(); }
    void changed(int row);

    QList<Row> m_rows;
};

} // namespace norvelo
