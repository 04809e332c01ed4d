// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/button_look.h"

namespace norvelo {

// Turns a button's kind and state into what to paint: a base bitmap, an optional overlay and a
// frame, with frameColors() then giving the frame's two edge colours from the palette. Both
// functions are pure, so equal input gives an equal look. The order of the tests is the priority:
// except for Record, disabled beats down, and down beats hover.
ButtonLook lookFor(ButtonKind kind, const ButtonState& s)
{
    using B = BitmapSlot;
    using F = FrameStyle;
    switch (kind) {
    case ButtonKind::Box:
        // A disabled colour box looks like an idle enabled one: the box shows a colour, and
        // greying it would misstate that colour.
        if (!s.enabled)
            return {B::Normal, B::None, F::None};
        if (s.down)
            return {B::Normal, B::None, F::Sunken};
        if (s.hover)
            return {B::Normal, B::None, F::Raised};
        return {B::Normal, B::None, F::None};
    case ButtonKind::FourBitmap:
        if (!s.enabled)
            return {B::Disabled, B::None, F::None};
        if (s.down)
            return {B::Pressed, B::None, F::Sunken};
        if (s.hover)
            return {B::Hover, B::None, F::Raised};
        return {B::Normal, B::None, F::None};
    case ButtonKind::Hover:
        if (!s.enabled)
            return {B::Disabled, B::None, F::None};
        if (s.down)
            return {B::Normal, B::None, F::Sunken};
        if (s.hover)
            return {B::Normal, B::None, F::Face};
        return {B::Normal, B::None, F::None};
    case ButtonKind::Record:
        // Record never looks at `enabled`, and being down counts only together with focus.
        // Otherwise the pressed bitmap is laid over the base while forcedDown is set: hover with
        // forcedDown gives Hover below and Pressed on top.
        if (s.down && s.focused)
            return {B::Pressed, B::None, F::None};
        return {s.hover ? B::Hover : B::Normal, s.forcedDown ? B::Pressed : B::None, F::None};
    case ButtonKind::Flat:
        if (!s.enabled)
            return {B::Disabled, B::None, F::None};
        // Pressing reverses the resting look: a latched button, sunken at rest, shows raised while
        // held down.
        if (s.down)
            return s.latched ? ButtonLook{B::Raised, B::None, F::Raised}
                             : ButtonLook{B::Sunken, B::None, F::Sunken};
        if (s.latched)
            return {B::Sunken, B::None, F::Sunken};
        if (s.hover)
            return {B::Raised, B::None, F::Raised};
        return {B::Normal, B::None, F::None};
    }
    // Reached only by a kind outside the enumerators.
    return {};
}

FrameColors frameColors(FrameStyle frame, const QPalette& palette)
{
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor highlight = palette.color(QPalette::Light);
    switch (frame) {
    case FrameStyle::None:
        return {};
    case FrameStyle::Sunken:
        // The pair is top-left, then bottom-right; a dark top-left edge reads as pressed in, and
        // Raised swaps the two.
        return {shadow, highlight};
    case FrameStyle::Raised:
        return {highlight, shadow};
    case FrameStyle::Face:
        return {palette.color(QPalette::Button), palette.color(QPalette::Button)};
    }
    return {};
}

} // namespace norvelo
