// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/color_list_delegate.h"

#include "controls/color_list_model.h"

#include <QPainter>

namespace norvelo {
namespace {

// Paints a list row in layers: background, then image, then elided text, with `x` moving right
// past whatever has been drawn. Text, colours and image number come from the model's roles, while
// the image strip, row height and selected-text colour are the delegate's own. The painter is
// saved first and restored last, so pen and font do not carry over to the next row.
constexpr int kMargin = 2;
constexpr int kImageGap = 4;

} // namespace

ColorListDelegate::ColorListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

void ColorListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QRect r = option.rect;
    painter->save();
    const QVariant back = index.data(Qt::BackgroundRole);
    painter->fillRect(r, selected ? QColor::fromRgb(kSelectedBack)
                                  : (back.isValid() ? back.value<QColor>() : QColor(Qt::white)));
    int x = r.left() + kMargin;
    const int image = index.data(ColorListModel::ImageIndexRole).toInt();
    // An index outside the strip, such as -1, draws nothing and adds no gap, so the text then
    // starts at the 2-pixel margin.
    if (image >= 0 && image < m_images.size()) {
        const QPixmap& pm = m_images.at(image);
        painter->drawPixmap(x, r.top() + (r.height() - pm.height()) / 2, pm);
        // With an 18-pixel image the text starts 2 + 18 + 4 = 24 pixels from the row's left edge.
        x += pm.width() + kImageGap;
    }
    const QVariant fore = index.data(Qt::ForegroundRole);
    const QColor rowText = fore.isValid() ? fore.value<QColor>() : QColor(Qt::black);
    painter->setPen(selected && m_selectedText.isValid() ? m_selectedText : rowText);
    painter->setFont(option.font);
    const QRect textRect(x, r.top(), r.right() - x, r.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                    Qt::ElideRight, textRect.width()));
    painter->restore();
}

QSize ColorListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return {option.rect.width(), m_rowHeight};
}

} // namespace norvelo
