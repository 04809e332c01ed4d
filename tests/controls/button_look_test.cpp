// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/button_look.h"

#include <gtest/gtest.h>

namespace norvelo {
namespace {

using B = BitmapSlot;
using F = FrameStyle;

// Packs the flags of one table row into a ButtonState. The last three default to false, so a row
// names them only when they matter: st(true, true, true, false, true) is enabled, down, hovered,
// not latched and focused. All parameters are bools, so a swapped pair compiles without a warning
// and tests another state.
ButtonState st(bool enabled, bool down, bool hover, bool latched = false, bool focused = false,
               bool forced = false)
{
    // Fields are set by name, so the rows do not depend on the order in which ButtonState declares
    // them.
    ButtonState s;
    s.enabled = enabled;
    s.down = down;
    s.hover = hover;
    s.latched = latched;
    s.focused = focused;
    s.forcedDown = forced;
    return s;
}

// One row of the table: the kind and state go into lookFor, and the look is what must come back.
// Rows are filled by position, so the field order here must match the rows.
struct LookCase {
    // Added to each failure message, since the loop's line number alone does not tell which row
    // failed.
    const char* name;
    ButtonKind kind;
    ButtonState state;
    ButtonLook look;
};

// The rows with several flags set fix which flag wins. A disabled, hovered four-bitmap button
// gives the disabled bitmap without a frame, so disabled beats hover. A latched flat button that
// is hovered stays sunken, so the latch beats hover, but pressing it gives the raised look, so a
// press beats the latch.
TEST(ButtonLook, EachKindFollowsItsTable)
{
    const LookCase cases[] = {
        // Box: one bitmap; the state shows only in the frame, and disabled is not shown.
        {"box idle", ButtonKind::Box, st(true, false, false), {B::Normal, B::None, F::None}},
        {"box disabled", ButtonKind::Box, st(false, false, false), {B::Normal, B::None, F::None}},
        {"box disabled hovered",
         ButtonKind::Box,
         st(false, false, true),
         {B::Normal, B::None, F::None}},
        {"box pressed", ButtonKind::Box, st(true, true, true), {B::Normal, B::None, F::Sunken}},
        {"box hover", ButtonKind::Box, st(true, false, true), {B::Normal, B::None, F::Raised}},
        // Four bitmaps.
        {"four idle",
         ButtonKind::FourBitmap,
         st(true, false, false),
         {B::Normal, B::None, F::None}},
        {"four disabled",
         ButtonKind::FourBitmap,
         st(false, false, true),
         {B::Disabled, B::None, F::None}},
        {"four pressed",
         ButtonKind::FourBitmap,
         st(true, true, true),
         {B::Pressed, B::None, F::Sunken}},
        {"four hover",
         ButtonKind::FourBitmap,
         st(true, false, true),
         {B::Hover, B::None, F::Raised}},
        // Hover button: the mouse changes only the edge, to the face colour.
        {"hover idle", ButtonKind::Hover, st(true, false, false), {B::Normal, B::None, F::None}},
        {"hover disabled",
         ButtonKind::Hover,
         st(false, false, false),
         {B::Disabled, B::None, F::None}},
        {"hover pressed", ButtonKind::Hover, st(true, true, true), {B::Normal, B::None, F::Sunken}},
        {"hover hover", ButtonKind::Hover, st(true, false, true), {B::Normal, B::None, F::Face}},
        // Record: pressed needs the focus too; forced down overlays the pressed bitmap.
        {"record idle", ButtonKind::Record, st(true, false, false), {B::Normal, B::None, F::None}},
        {"record hover", ButtonKind::Record, st(true, false, true), {B::Hover, B::None, F::None}},
        {"record down no focus",
         ButtonKind::Record,
         st(true, true, true),
         {B::Hover, B::None, F::None}},
        {"record pressed",
         ButtonKind::Record,
         st(true, true, true, false, true),
         {B::Pressed, B::None, F::None}},
        {"record recording",
         ButtonKind::Record,
         st(true, false, false, false, false, true),
         {B::Normal, B::Pressed, F::None}},
        {"record recording hover",
         ButtonKind::Record,
         st(true, false, true, false, false, true),
         {B::Hover, B::Pressed, F::None}},
        {"record disabled",
         ButtonKind::Record,
         st(false, false, false),
         {B::Normal, B::None, F::None}},
        // Flat toggle.
        {"flat disabled",
         ButtonKind::Flat,
         st(false, false, true, true),
         {B::Disabled, B::None, F::None}},
        {"flat pressed latched",
         ButtonKind::Flat,
         st(true, true, true, true),
         {B::Raised, B::None, F::Raised}},
        {"flat pressed",
         ButtonKind::Flat,
         st(true, true, true, false),
         {B::Sunken, B::None, F::Sunken}},
        {"flat latched",
         ButtonKind::Flat,
         st(true, false, false, true),
         {B::Sunken, B::None, F::Sunken}},
        {"flat latched hover",
         ButtonKind::Flat,
         st(true, false, true, true),
         {B::Sunken, B::None, F::Sunken}},
        {"flat hover",
         ButtonKind::Flat,
         st(true, false, true, false),
         {B::Raised, B::None, F::Raised}},
        {"flat idle",
         ButtonKind::Flat,
         st(true, false, false, false),
         {B::Normal, B::None, F::None}},
    };
    // EXPECT rather than ASSERT keeps the loop going, so one run reports all wrong rows and all
    // wrong fields of a row.
    for (const auto& c : cases) {
        const ButtonLook got = lookFor(c.kind, c.state);
        EXPECT_EQ(got.bitmap, c.look.bitmap) << c.name;
        // Only the two recording rows expect an overlay. There the base bitmap still follows the
        // mouse, Normal or Hover, and Pressed is drawn over it.
        EXPECT_EQ(got.overlay, c.look.overlay) << c.name;
        // The frame is checked apart from the bitmap because kinds can differ in it alone: a
        // hovered box and a hovered hover button both use the normal bitmap, but one is Raised and
        // the other Face.
        EXPECT_EQ(got.frame, c.look.frame) << c.name;
    }
}

// A frame is two colours, one for the top and left edges and one for the bottom and right. Sunken
// has Dark first and Light second, Raised swaps them, and Face uses Button for both.
TEST(ButtonLook, FramesUseThePalettesThreeDColours)
{
    // The three roles get different colours, so a mix-up of two roles cannot pass.
    QPalette pal;
    pal.setColor(QPalette::Dark, QColor(10, 10, 10));
    pal.setColor(QPalette::Light, QColor(250, 250, 250));
    pal.setColor(QPalette::Button, QColor(100, 110, 120));
    const FrameColors sunken = frameColors(FrameStyle::Sunken, pal);
    EXPECT_EQ(sunken.topLeft, QColor(10, 10, 10));
    EXPECT_EQ(sunken.bottomRight, QColor(250, 250, 250));
    const FrameColors raised = frameColors(FrameStyle::Raised, pal);
    EXPECT_EQ(raised.topLeft, QColor(250, 250, 250));
    EXPECT_EQ(raised.bottomRight, QColor(10, 10, 10));
    const FrameColors face = frameColors(FrameStyle::Face, pal);
    EXPECT_EQ(face.topLeft, QColor(100, 110, 120));
    EXPECT_EQ(face.bottomRight, QColor(100, 110, 120));
    // Without a frame the colour is an invalid QColor, which is not the same as black: callers can
    // tell that there is nothing to draw.
    EXPECT_FALSE(frameColors(FrameStyle::None, pal).topLeft.isValid());
}

} // namespace
} // namespace norvelo
