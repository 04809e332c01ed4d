// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QWidget>

namespace norvelo {

// The call partner's picture on the phone page: one bitmap drawn at its natural size at (1, 1),
// in a widget 4 pixels wider and higher than the bitmap.
class CPhotoStatic : public QWidget {
    Q_OBJECT
public:
    explicit CPhotoStatic(QWidget* parent = nullptr);

    // Replaces the bitmap and resizes to its size + (4, 4), keeping the top-left corner.
    // False (nothing changed) when the bitmap is missing.
    bool setBitmap(int bitmapId);
    // The bitmap number shown; 0 for none.
    int bitmapId() const { return m_bitmapId; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    int m_bitmapId = 0;
};

} // namespace norvelo
