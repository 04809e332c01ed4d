// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/photo_static.h"

#include "res/resource_images.h"

#include <QPainter>

namespace norvelo {
namespace {

// Keeps one image with its number, sizes the widget around it and paints it unscaled. A 100 x 80
// bitmap gives a 104 x 84 widget; its offset of 1 leaves 1 pixel free at the left and top and 3 at
// the right and bottom.
constexpr int kBorder = 4;

} // namespace

CPhotoStatic::CPhotoStatic(QWidget* parent)
    : QWidget(parent)
{}

bool CPhotoStatic::setBitmap(int bitmapId)
{
    QImage image = ResourceImages::bitmap(bitmapId);
    if (image.isNull())
        return false;
    m_image = std::move(image);
    m_bitmapId = bitmapId;
    resize(m_image.width() + kBorder, m_image.height() + kBorder);
    // Tells a surrounding layout that sizeHint() has changed.
    updateGeometry();
    update();
    return true;
}

QSize CPhotoStatic::sizeHint() const
{
    return m_image.isNull() ? QSize(kBorder, kBorder) : m_image.size() + QSize(kBorder, kBorder);
}

void CPhotoStatic::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.drawImage(1, 1, m_image);
}

} // namespace norvelo
