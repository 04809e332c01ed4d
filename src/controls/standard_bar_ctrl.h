// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QToolBar>

#include <functional>

namespace norvelo {

// The main tool bar: buttons cut from a bitmap strip, with a livelier "hot" strip under the
// mouse, and tool tips looked up by command number when they are asked for.
//
// Order of use: loadImages() (and loadHotImages()), create(), then addButton(). create() is
// refused until the normal images are loaded; it names the bar after the bitmap loaded last
// ("ctl_<id>"). The bar cannot be moved or floated, and double clicks on it do nothing.
// A button's click comes out of commandTriggered(). UI thread only.
class CStandardBarCtrl : public QToolBar {
    Q_OBJECT
public:
    // A tip longer than this is cut.
    static constexpr int kMaxTooltip = 79;

    using TooltipProvider = std::function<QString(int commandId)>;

    explicit CStandardBarCtrl(QWidget* parent = nullptr);

    // Images of `imageWidth` pixels and the strip's height; pixels of `mask` are transparent.
    // False when the bitmap is missing.
    bool loadImages(int bitmapId, int imageWidth, QRgb mask);
    bool loadHotImages(int bitmapId, int imageWidth, QRgb mask);
    int imageCount() const { return static_cast<int>(m_normal.size()); }

    bool create();
    bool isCreated() const { return m_created; }

    // A plain, enabled button for `commandId` showing image `imageIndex`; nullptr before
    // create(). insertButton() puts it at `position` (0-based, clamped).
    QAction* addButton(int commandId, int imageIndex);
    QAction* insertButton(int position, int commandId, int imageIndex);
    // Removes the button at `position`; false when there is none.
    bool deleteButton(int position);
    QAction* button(int commandId) const;
    void setButtonEnabled(int commandId, bool enabled);

    // Where tips come from: the provider first (the owner's own tips; an empty answer means
    // "not mine"), then the tooltip menu's item with that command, or without a tooltip menu
    // the string with that number. Not owned.
    void setTooltipProvider(TooltipProvider provider) { m_provider = std::move(provider); }
    void setTooltipMenu(QWidget* menu) { m_tooltipMenu = menu; }
    QString tooltipText(int commandId) const;

signals:
    void commandTriggered(int commandId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QIcon iconFor(int imageIndex) const;

    QList<QPixmap> m_normal;
    QList<QPixmap> m_hot;
    int m_lastBitmapId = 0;
    bool m_created = false;
    QPointer<QWidget> m_tooltipMenu;
    TooltipProvider m_provider;
};

} // namespace norvelo
