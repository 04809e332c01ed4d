// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chat window's tool bar: command buttons from a strip of normal images and one of hot
// (mouse-over) images. Its owner places it and answers its commands.

#include <QList>
#include <QPixmap>
#include <QToolBar>

namespace norvelo::chat {

class CMsgToolBarCtrl final : public QToolBar {
    Q_OBJECT
public:
    explicit CMsgToolBarCtrl(QWidget* parent = nullptr);

    // Cut a bitmap into images of `imageWidth` and its height, `transparent` showing through;
    // false when the bitmap is missing.
    bool LoadNormalImages(int bitmapId, int imageWidth, QRgb transparent);
    bool LoadHotImages(int bitmapId, int imageWidth, QRgb transparent);
    // Fails while no normal images are loaded.
    bool Create();
    // One enabled button without text; the one with image 2 is a check button. Its tip is the
    // string table's text of the command when there is one, else the owner's `tip`.
    QAction* AddButton(int imageIndex, int commandId, const QString& tip);

private:
    QList<QPixmap> m_normal;
    QList<QPixmap> m_hot;
    int m_lastBitmap = 0;
    bool m_created = false;
};

} // namespace norvelo::chat
