// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace norvelo {

// Draws the rows of an owner-drawn list from a ColorListModel: fixed row height, the row's image
// from the list's strip at the left, then the text in the row's colour. A selected row is drawn
// on RGB(192, 245, 215) in the list's own selected-text colour, or in the row's own colour when
// that is set to an invalid colour.
class ColorListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr QRgb kSelectedBack = 0xffc0f5d7u; // RGB(192, 245, 215)

    explicit ColorListDelegate(QObject* parent = nullptr);

    void setRowHeight(int pixels) { m_rowHeight = pixels; }
    int rowHeight() const { return m_rowHeight; }
    void setImages(const QList<QPixmap>& images) { m_images = images; }
    void setSelectedTextColor(QColor color) { m_selectedText = color; }
    QColor selectedTextColor() const { return m_selectedText; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_rowHeight = 20;
    QList<QPixmap> m_images;
    QColor m_selectedText{Qt::black};
};

} // namespace norvelo
