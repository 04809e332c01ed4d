// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMenu>
#include <QPixmap>

namespace norvelo {

// A popup menu whose items carry an image from one bitmap strip. Built for one popup and
// destroyed after it; the chosen item's command number comes out of commandChosen().
class CIconMenu : public QMenu {
    Q_OBJECT
public:
    // Item texts longer than this are cut.
    static constexpr int kMaxText = 31;

    struct Item {
        int commandId;
        QString text;
        int imageIndex; // -1 = no image
    };

    explicit CIconMenu(QWidget* parent = nullptr);

    // Images of `imageWidth` pixels (and the strip's height) from a bitmap strip; pixels of the
    // transparent colour are left out. False when the bitmap is missing.
    bool loadImages(int bitmapId, int imageWidth, QRgb transparent);
    bool loadImages(const QImage& strip, int imageWidth, QRgb transparent);
    int imageCount() const { return static_cast<int>(m_images.size()); }

    // Appends an item. A command number that is already present replaces that item's text and
    // image in place, so one menu never offers the same command twice.
    QAction* addItem(int commandId, const QString& text, int imageIndex);

    QList<Item> items() const;

signals:
    void commandChosen(int commandId);

private:
    QList<QPixmap> m_images;
};

} // namespace norvelo
