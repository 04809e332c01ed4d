// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace norvelo {

// A text cut to fit `width` pixels: unchanged when it fits, otherwise shortened from its end
// until it fits with three dots appended.
QString FitText(const QString& text, int width, const QFontMetrics& metrics);

// Draws the search result rows: alternating grey and white backgrounds, the highlighted row in
// navy on pale green while the list has the focus, and cell texts cut with "...".
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 18;
    static inline const QColor kEvenRow{224, 224, 224};
    static inline const QColor kOddRow{255, 255, 255};
    static inline const QColor kHighlightText{0, 0, 128};
    static inline const QColor kHighlightBack{192, 245, 215};

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The text a cell shows in a column `width` pixels wide.
    static QString cellText(const QString& text, int column, int width, const QFontMetrics& fm);
};

} // namespace norvelo
