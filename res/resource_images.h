// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "res/resource_ids.h"

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>

namespace norvelo {

// The program's bitmaps, icons and cursors by resource number. UI thread only.
class ResourceImages {
public:
    // The bitmap with this number; a null image when there is none.
    static QImage bitmap(int id);
    static QImage bitmap(BitmapId id) { return bitmap(toInt(id)); }

    // The icon with this number, in every size it was drawn at; a null icon when there is none.
    static QIcon icon(int id);
    static QIcon icon(IconId id) { return icon(toInt(id)); }

    // The cursor with this number; the desktop's pointing hand when it is missing.
    static QCursor cursor(int id);
    static QCursor cursor(CursorId id) { return cursor(toInt(id)); }
    // The cursor with this number pointing at `hotSpot`; the cross when it is missing.
    static QCursor cursor(CursorId id, int hotX, int hotY);

    // Cuts a strip into images of `width` pixels and the strip's height; pixels of the mask
    // colour become transparent. A last part narrower than `width` is dropped. An empty list for
    // a null strip or a width below 1.
    static QList<QPixmap> sliceStrip(const QImage& strip, int width, QRgb mask);

    // Loads a bitmap strip and cuts it as sliceStrip does; an empty list when it is missing.
    static QList<QPixmap> strip(int bitmapId, int width, QRgb mask);

    // Replaces the three button greys of a bitmap with the desktop's 3-D colours:
    // RGB(128,128,128) by `shadow`, RGB(192,192,192) by `face`, RGB(223,223,223) by `light`.
    // Other pixels and the alpha channel are kept.
    static QImage mapSysGreys(const QImage& image, QColor shadow, QColor face, QColor light);
};

} // namespace norvelo
