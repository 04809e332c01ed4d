// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>

namespace norvelo {

// The owner-drawn button kinds of the kit. Each draws one of its bitmaps and a 1-pixel frame,
// chosen from its state by lookFor(); the table there is the whole of each kind's look.
enum class ButtonKind {
    Box,        // CBoxButton: one bitmap, frames only
    FourBitmap, // CFourBitmapButton: normal, mouse-over, pressed, disabled
    Hover,      // CHoverButton: normal, disabled
    Record,     // CRecordButton: normal, hover, pressed; can be forced to look pressed
    Flat,       // CFlatBitmapButton: normal, raised, sunken, disabled; can be latched down
};

// Which of a button's bitmaps to draw.
enum class BitmapSlot { None, Normal, Hover, Pressed, Disabled, Raised, Sunken };

enum class FrameStyle {
    None,
    Sunken, // shadow on the top and left, highlight on the bottom and right
    Raised, // highlight on the top and left, shadow on the bottom and right
    Face,   // the button-face colour all round: a flat hover edge
};

struct ButtonState {
    bool enabled = true;
    bool down = false;       // the mouse button is held on it
    bool focused = false;    // it has the keyboard focus
    bool hover = false;      // the mouse is over it
    bool latched = false;    // Flat: the toggle stays down
    bool forcedDown = false; // Record: drawn pressed whatever the mouse does (while recording)
};

struct ButtonLook {
    BitmapSlot bitmap = BitmapSlot::Normal;
    BitmapSlot overlay = BitmapSlot::None; // drawn over `bitmap` when not None
    FrameStyle frame = FrameStyle::None;

    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

// The look of a button of `kind` in `state`.
ButtonLook lookFor(ButtonKind kind, const ButtonState& state);

struct FrameColors {
    QColor topLeft;
    QColor bottomRight;
};

// The two colours of a frame, from the palette's 3-D roles: shadow = Dark, highlight = Light,
// face = Button. Invalid colours for FrameStyle::None.
FrameColors frameColors(FrameStyle frame, const QPalette& palette);

} // namespace norvelo
