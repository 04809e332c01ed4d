// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/bitmap_button.h"

namespace norvelo {

// A flat toggle of the whiteboard document pane: normal, raised, sunken and disabled bitmaps.
// The owner latches it (the pane shows that list); a latched button stays sunken when the mouse
// leaves and is drawn raised while it is pressed again. Looks: lookFor(ButtonKind::Flat, ...).
class CFlatBitmapButton : public BitmapButton {
    Q_OBJECT
public:
    explicit CFlatBitmapButton(QWidget* parent = nullptr);

    bool setBitmaps(int normalId, int raisedId, int sunkenId, int disabledId);
    bool setImages(const QImage& normal, const QImage& raised, const QImage& sunken,
                   const QImage& disabled);

    void setLatched(bool on) { setLatchedState(on); }
    bool isLatched() const { return latchedState(); }

    void setTooltip(const QString& text, bool active) { setTooltipText(text, active); }
};

} // namespace norvelo
