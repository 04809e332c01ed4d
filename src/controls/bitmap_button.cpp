// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/bitmap_button.h"

#include "res/resource_images.h"

#include <QEnterEvent>
#include <QPainter>

namespace norvelo {

// Draws a button from a set of bitmaps and keeps the state that selects among them.
// setSlotImages() stores the originals in m_source, and remap() derives m_drawn from them, which
// is what painting and sizing read. Mouse, latch and forced-down changes set a flag and ask for a
// repaint; paintEvent() then collects the flags through currentLook() and draws base, overlay and
// frame in that order.
BitmapButton::BitmapButton(ButtonKind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{}

void BitmapButton::setTooltipText(const QString& text, bool activate)
{
    // Only a null string is ignored; an empty one that is not null replaces the tip.
    if (text.isNull())
        return;
    setToolTip(text);
    m_tooltipActive = activate;
}

ButtonState BitmapButton::currentState() const
{
    ButtonState s;
    s.enabled = isEnabled();
    s.down = isDown();
    s.focused = hasFocus();
    s.hover = m_hover;
    s.latched = m_latched;
    s.forcedDown = m_forcedDown;
    return s;
}

QImage BitmapButton::slotImage(BitmapSlot slot) const
{
    return m_drawn.value(slot);
}

QSize BitmapButton::sizeHint() const
{
    const QImage normal = m_drawn.value(BitmapSlot::Normal);
    // Until a normal bitmap is set, 16 by 16 stands in, so layouts get a usable size.
    return normal.isNull() ? QSize(16, 16) : normal.size();
}

bool BitmapButton::setSlotImages(const QMap<BitmapSlot, QImage>& images, bool mapGreys)
{
    if (images.value(BitmapSlot::Normal).isNull())
        return false;
    // The unmapped originals are kept, since mapped greys could not be mapped again for another
    // palette.
    m_source = images;
    m_mapGreys = mapGreys;
    remap();
    resize(m_drawn.value(BitmapSlot::Normal).size());
    updateGeometry();
    update();
    return true;
}

void BitmapButton::remap()
{
    m_drawn.clear();
    const QPalette& pal = palette();
    for (auto it = m_source.cbegin(); it != m_source.cend(); ++it) {
        m_drawn.insert(it.key(),
                       m_mapGreys ? ResourceImages::mapSysGreys(
                                        it.value(), pal.color(QPalette::Dark),
                                        pal.color(QPalette::Button), pal.color(QPalette::Midlight))
                                  : it.value());
    }
}

void BitmapButton::setLatchedState(bool on)
{
    // An unchanged state causes no repaint.
    if (m_latched == on)
        return;
    m_latched = on;
    update();
}

void BitmapButton::setForcedDownState(bool on)
{
    if (m_forcedDown == on)
        return;
    m_forcedDown = on;
    update();
}

void BitmapButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ButtonLook look = currentLook();
    const QImage base = m_drawn.value(look.bitmap);
    if (!base.isNull())
        p.drawImage(0, 0, base);
    if (look.overlay != BitmapSlot::None) {
        const QImage over = m_drawn.value(look.overlay);
        if (!over.isNull())
            p.drawImage(0, 0, over);
    }
    if (look.frame == FrameStyle::None)
        return;
    const FrameColors colors = frameColors(look.frame, palette());
    // QRect corners are inclusive: at a width of 16 the right edge is x = 15, inside the widget.
    // The second pair of lines is drawn later and so owns the top-right and bottom-left corners.
    const QRect r = rect();
    p.setPen(colors.topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(colors.bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

void BitmapButton::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BitmapButton::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void BitmapButton::changeEvent(QEvent* event)
{
    // Without grey mapping the drawn images do not depend on the palette.
    if (event->type() == QEvent::PaletteChange && m_mapGreys)
        remap();
    QAbstractButton::changeEvent(event);
}

bool BitmapButton::event(QEvent* event)
{
    // A silenced tip stays set, so that activating it later needs no new text.
    if (event->type() == QEvent::ToolTip && !m_tooltipActive)
        return true;
    return QAbstractButton::event(event);
}

} // namespace norvelo
