// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/ui/video_picture.h"

#include <QPainter>

namespace norvelo {

// Shows shared RGB pictures in a widget without copying their pixels. The QImage points straight
// into the picture, and a heap-held shared_ptr, deleted by the image's cleanup function, keeps
// those pixels alive for the image and its copies.
QImage toQImage(std::shared_ptr<const RgbImage> picture)
{
    if (!picture || picture->empty())
        return {};
    auto* keep = new std::shared_ptr<const RgbImage>(std::move(picture));
    const RgbImage& p = **keep;
    return QImage(
        p.pixels.data(), p.width, p.height, static_cast<qsizetype>(p.stride()),
        QImage::Format_RGB888,
        [](void* info) { delete static_cast<std::shared_ptr<const RgbImage>*>(info); }, keep);
}

VideoPicture::VideoPicture(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle, black or picture, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kVideoWidth, kVideoHeight);
}

void VideoPicture::setPicture(std::shared_ptr<const RgbImage> picture)
{
    // The pointers are compared, not the pixels: handing over the same frame again costs no
    // repaint.
    if (picture == m_picture)
        return;
    m_picture = std::move(picture);
    m_image = toQImage(m_picture);
    update();
}

void VideoPicture::setLarge(bool large)
{
    m_large = large;
    setFixedSize(large ? kVideoWidth : kVideoWidth / 2, large ? kVideoHeight : kVideoHeight / 2);
    update();
}

void VideoPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    // Fast scaling drops or repeats whole pixels, as cheap as a live picture should be.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(rect(), m_image);
}

} // namespace norvelo
