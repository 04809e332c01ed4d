// SPDX-License-Identifier: GPL-3.0-or-later
#include "friends/ui/search_result_delegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>

namespace norvelo {

namespace {

// The first column keeps 2 pixels on each side, the others 6.
int insetOf(int column)
{
    return column == 0 ? 2 : 6;
}

} // namespace

// Takes one QChar off the end at a time and measures again with the dots, so the longest beginning
// that fits is kept. With characters 6 pixels wide and a width of 30, "abcdef" (36 pixels) becomes
// "ab..." (30). A width too small even for the dots still gives "...".
QString FitText(const QString& text, int width, const QFontMetrics& metrics)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots = QStringLiteral("...");
    QString cut = text;
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + dots) > width)
        cut.chop(1);
    return cut + dots;
}

// The inset counts on both sides, as in paint(): a 150-pixel column leaves 146 pixels for text in
// column 0 and 138 in any other.
QString SearchResultDelegate::cellText(const QString& text, int column, int width,
                                       const QFontMetrics& fm)
{
    return FitText(text, width - 2 * insetOf(column), fm);
}

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const
{
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Without a view, or while the list lacks the focus, a selected row keeps its plain striped
    // background.
    const bool listFocused = view && view->hasFocus();
    const bool highlighted = (option.state & QStyle::State_Selected) && listFocused;

    painter->save();
    painter->fillRect(option.rect, highlighted            ? kHighlightBack
                                   : index.row() % 2 == 0 ? kEvenRow
                                                          : kOddRow);
    painter->setPen(highlighted ? kHighlightText : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    const int inset = insetOf(index.column());
    const QRect textRect = option.rect.adjusted(inset, 0, -inset, 0);
    const QString text = cellText(index.data(Qt::DisplayRole).toString(), index.column(),
                                  option.rect.width(), option.fontMetrics);
    // The mask keeps only the horizontal part of the model's alignment, because vertical centring
    // is added when drawing. A model that gives no alignment gets left-aligned cells.
    const int align = index.data(Qt::TextAlignmentRole).isValid()
                          ? index.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask
                          : Qt::AlignLeft;
    // A cut text always starts at the left, so its beginning stays readable.
    const int horizontal = text == index.data(Qt::DisplayRole).toString() ? align : Qt::AlignLeft;
    painter->drawText(textRect, horizontal | Qt::AlignVCenter | Qt::TextSingleLine, text);

    // One focus rectangle over the whole row, drawn with its last cell.
    if (listFocused && view->model() && view->currentIndex().row() == index.row() &&
        index.column() == view->model()->columnCount() - 1) {
        QRect row = option.rect;
        // Reaches back to the left edge of column 0. Drawn with an earlier cell, the frame would
        // be painted over by the backgrounds of the cells after it.
        row.setLeft(view->visualRect(index.siblingAtColumn(0)).left());
        QStyleOptionFocusRect focus;
        focus.rect = row.adjusted(0, 0, -1, -1);
        focus.state = QStyle::State_HasFocus;
        focus.backgroundColor = highlighted ? kHighlightBack : kOddRow;
        view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
    }
    painter->restore();
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The width stays the one the base class works out; only the height is fixed, so rows are
    // equally high whatever the font.
    size.setHeight(kRowHeight);
    return size;
}

} // namespace norvelo
