// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hover-button family: owner-drawn bitmap buttons with a hover frame and a tool tip whose
// bitmaps have their greys mapped to the desktop's 3-D colours (see ResourceImages::mapSysGreys).
// Their tips stay silent until setTooltipText() activates them. Looks: lookFor() in
// button_look.h.

#include "controls/bitmap_button.h"

namespace norvelo {

// One bitmap; the state shows only in the frame (sunken pressed, raised under the mouse), and a
// disabled box looks like an idle one. The whiteboard tool bar's colour box.
class CBoxButton : public BitmapButton {
    Q_OBJECT
public:
    explicit CBoxButton(QWidget* parent = nullptr);

    // The one bitmap, by resource number or as an image. False when it is missing.
    bool SetBitmap(int bitmapId);
    bool setImage(const QImage& image);

    void SetTooltipText(const QString& text, bool activate) { setTooltipText(text, activate); }
};

// Normal, mouse-over, pressed and disabled bitmaps: the Call and Stop buttons.
class CFourBitmapButton : public BitmapButton {
    Q_OBJECT
public:
    explicit CFourBitmapButton(QWidget* parent = nullptr);

    bool setBitmaps(int normalId, int hoverId, int pressedId, int disabledId);
    bool setImages(const QImage& normal, const QImage& hover, const QImage& pressed,
                   const QImage& disabled);
};

// Normal and disabled bitmaps; a pressed button gets a sunken frame and the mouse a flat frame
// in the face colour. The whiteboard page's document buttons.
class CHoverButton : public BitmapButton {
    Q_OBJECT
public:
    explicit CHoverButton(QWidget* parent = nullptr);

    bool setBitmaps(int normalId, int disabledId);
    bool setImages(const QImage& normal, const QImage& disabled);
};

} // namespace norvelo
