// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Draws a whiteboard page from its model: a white surface, the page image at its top-left,
// the visible own strokes, then the visible partner strokes.

#include "whiteboard/paint_page.h"

#include <QImage>
#include <QRect>

class QPainter;

namespace norvelo {

// The packed bitmap as an image (indexed for 1, 4 and 8 bits); a null image when it is not a
// valid bitmap.
QImage DibToQImage(const PackedDib& dib);

// Width and height of the drawing surface of a page: at least 1600 x 1600.
QSize PaintSurfaceSize(const PaintPage& page);

// One stroke in canvas coordinates. Tools outside 205..214 and shapes with fewer than two
// points draw nothing.
void DrawPaintStroke(QPainter& painter, const PaintStroke& stroke);

// The part `area` of the page's surface (canvas coordinates); the whole surface when `area`
// is empty. `background` is the page image already converted, or null.
QImage RenderPaintPage(const PaintPage& page, const QImage& background, QRect area = {});

} // namespace norvelo
