// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/document_list_look.h"

#include "controls/ui_text.h"
#include "whiteboard/friend_documents.h"

#include <QPainter>
#include <QPixmap>

#include <array>

namespace norvelo {

namespace {

// Supplies the state icons and column heads of the document lists. The four icons are painted
// once, on the first call, and then reused, so that call needs the GUI application to exist
// already. The heads are looked up again on each call, so they follow the language passed in.
constexpr UiText kPage{"", "Page", "ページ"};
constexpr UiText kTitle{"題目", "Title", "題目"};

} // namespace

QIcon DocumentStateIcon(std::uint32_t state)
{
    static const std::array<QIcon, 4> icons = [] {
        std::array<QIcon, 4> out;
        for (std::uint32_t s = 0; s < 4; ++s) {
            QPixmap pm(16, 16);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            // Even states are protected and get the padlock. State 1 has neither padlock nor arrow
            // and stays blank.
            if (s % 2 == 0) {
                p.setPen(QPen(QColor(90, 90, 90), 1.5));
                p.setBrush(Qt::NoBrush);
                // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is the upper half
                // circle of the shackle.
                p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
                p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
                p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(200, 150, 40));
                p.drawRect(QRectF(3, 7, 10, 8));
            }
            if (s >= kLocalCopyState) {
                p.setPen(QPen(QColor(20, 140, 60), 2));
                // On a protected copy the arrow moves from the centre to the right edge of the
                // padlock.
                const qreal x = s % 2 == 0 ? 13 : 8;
                p.drawLine(QPointF(x, 2), QPointF(x, 11));
                p.drawLine(QPointF(x - 3, 8), QPointF(x, 11));
                p.drawLine(QPointF(x + 3, 8), QPointF(x, 11));
                if (s % 2 == 1)
                    p.drawLine(QPointF(3, 14), QPointF(13, 14));
            }
            // The painter has to release the pixmap before it is handed to the icon.
            p.end();
            out[s] = QIcon(pm);
        }
        return out;
    }();
    // The remainder keeps the index inside the array: 5 would show icon 1.
    return icons[state % 4];
}

QVariant DocumentListHeader(int section, UiLanguage lang)
{
    switch (section) {
    case 0:
        return QString::fromUtf8("\u25bd");
    case 1:
        // The Chinese head is the string table's.
        return lang == UiLanguage::Chinese ? uiStringById(13017) : PickText(kPage, lang);
    default:
        return PickText(kTitle, lang);
    }
}

} // namespace norvelo
