// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/button_look.h"

#include <QAbstractButton>
#include <QImage>
#include <QMap>

namespace norvelo {

// Base of the owner-drawn bitmap buttons: holds the bitmaps by slot, follows the mouse for the
// hover look, and paints the look that lookFor() gives for the button's kind and state.
// The size of the button is that of its first (normal) bitmap. UI thread only.
class BitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    ButtonKind kind() const { return m_kind; }

    // Tool tip. A null text does nothing; otherwise the text is set and the tip is shown or
    // kept silent as `activate` says. Before the first call the button has no tip.
    void setTooltipText(const QString& text, bool activate = true);
    bool tooltipActive() const { return m_tooltipActive; }

    bool isHovered() const { return m_hover; }
    ButtonState currentState() const;
    ButtonLook currentLook() const { return lookFor(m_kind, currentState()); }

    // The image drawn for a slot (after any grey mapping); null when the slot has none.
    QImage slotImage(BitmapSlot slot) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    BitmapButton(ButtonKind kind, QWidget* parent);

    // Replaces the bitmaps. `normal` sets the size: the button is resized, not moved.
    // With `mapGreys` the three button greys are mapped to the palette's 3-D colours.
    // Returns false, keeping the old bitmaps, when `normal` is null.
    bool setSlotImages(const QMap<BitmapSlot, QImage>& images, bool mapGreys);

    void setLatchedState(bool on);
    void setForcedDownState(bool on);
    bool latchedState() const { return m_latched; }
    bool forcedDownState() const { return m_forcedDown; }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void remap();

    ButtonKind m_kind;
    QMap<BitmapSlot, QImage> m_source;
    QMap<BitmapSlot, QImage> m_drawn;
    bool m_mapGreys = false;
    bool m_hover = false;
    bool m_latched = false;
    bool m_forcedDown = false;
    bool m_tooltipActive = false;
};

} // namespace norvelo
