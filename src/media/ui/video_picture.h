// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "media/video_image.h"

#include <QImage>
#include <QWidget>

#include <memory>

namespace norvelo {

// A QImage over a shared picture, keeping the picture alive as long as the image lives.
QImage toQImage(std::shared_ptr<const RgbImage> picture);

// A video picture drawn at 320 x 240 (large) or 160 x 120 (small), stretched by dropping or
// repeating pixels. Shows nothing until it has a picture. UI thread.
class VideoPicture final : public QWidget {
    Q_OBJECT
public:
    explicit VideoPicture(QWidget* parent = nullptr);

    void setPicture(std::shared_ptr<const RgbImage> picture);
    const std::shared_ptr<const RgbImage>& picture() const { return m_picture; }
    void setLarge(bool large);
    bool isLarge() const { return m_large; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<const RgbImage> m_picture;
    QImage m_image;
    bool m_large = true;
};

} // namespace norvelo
