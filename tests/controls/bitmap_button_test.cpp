// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/flat_bitmap_button.h"
#include "controls/hover_buttons.h"
#include "controls/record_button.h"
#include "res/resource_ids.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QPixmap>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// Checks the bitmap buttons by what they paint: a test loads solid-colour images, changes the
// state through setters or synthetic mouse events, then reads pixels from a grabbed picture. Since
// the images differ in colour, one pixel in the middle tells which of them was drawn, and the
// corner pixels tell which frame lies around it. Tests that look at frame or mapped colours set
// the palette before they load the images.
QImage solid(QColor c, QSize size = {20, 10})
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

const QColor kNormal(255, 0, 0);
const QColor kSecond(0, 255, 0);
const QColor kThird(0, 0, 255);
const QColor kFourth(255, 255, 0);

// Grabbing renders the widget without showing it. The conversion gives every shot the same pixel
// format, so whole images and raw pixel values can be compared whatever the platform's pixmaps
// use.
QImage shot(QWidget& w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}
// Samples the middle, (10, 5) for a 20 x 10 button, which a one-pixel frame cannot reach.
QColor centre(QWidget& w)
{
    const QImage img = shot(w);
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// sendEvent delivers at once, so the hover state has changed when this returns and no event loop
// is needed. The real cursor stays where it is.
void hover(QWidget& w, bool in)
{
    if (in) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &e);
    }
}

// Four clearly different colours, so a pixel can be traced back to one palette role. Midlight is
// deliberately not a pure grey: 200, 200, 201 cannot be mistaken for an unmapped grey.
QPalette framePalette()
{
    QPalette pal;
    pal.setColor(QPalette::Dark, QColor(10, 10, 10));
    pal.setColor(QPalette::Light, QColor(250, 250, 250));
    pal.setColor(QPalette::Button, QColor(100, 110, 120));
    pal.setColor(QPalette::Midlight, QColor(200, 200, 201));
    return pal;
}

TEST(FourBitmapButton, TakesTheSizeOfItsFirstBitmapAndShowsEachState)
{
    CFourBitmapButton b;
    // A position other than the origin shows that loading images resizes the button but does not
    // move it.
    b.move(7, 9);
    ASSERT_TRUE(b.setImages(solid(kNormal, {30, 12}), solid(kSecond, {30, 12}),
                            solid(kThird, {30, 12}), solid(kFourth, {30, 12})));
    EXPECT_EQ(b.size(), QSize(30, 12));
    EXPECT_EQ(b.pos(), QPoint(7, 9));
    EXPECT_EQ(centre(b), kNormal);
    hover(b, true);
    EXPECT_TRUE(b.isHovered());
    EXPECT_EQ(centre(b), kSecond);
    // The mouse is still over the button here, so this also fixes that pressed wins over hover.
    b.setDown(true);
    EXPECT_EQ(centre(b), kThird);
    b.setDown(false);
    // Both flags must be off again before the normal image can return.
    hover(b, false);
    EXPECT_EQ(centre(b), kNormal);
    b.setEnabled(false);
    EXPECT_EQ(centre(b), kFourth);
}

TEST(FourBitmapButton, RefusesAMissingFirstBitmap)
{
    CFourBitmapButton b;
    EXPECT_FALSE(b.setImages(QImage(), solid(kSecond), solid(kThird), solid(kFourth)));
    // The refused call leaves the button usable: the same object then accepts a set of resource
    // ids and takes its size from the normal one.
    EXPECT_TRUE(b.setBitmaps(toInt(BitmapId::CallNormal), toInt(BitmapId::CallHover),
                             toInt(BitmapId::CallPressed), toInt(BitmapId::CallDisabled)));
    EXPECT_EQ(b.size(), QImage(b.slotImage(BitmapSlot::Normal)).size());
}

TEST(BoxButton, DisabledDrawsExactlyLikeEnabled)
{
    CBoxButton b;
    ASSERT_TRUE(b.setImage(solid(kNormal)));
    // The picture of the enabled state has to be taken before the change, as the two are compared
    // pixel by pixel.
    const QImage enabled = shot(b);
    b.setEnabled(false);
    EXPECT_EQ(shot(b), enabled);
}

TEST(HoverButton, HoverChangesOnlyTheOnePixelEdgeToTheFaceColour)
{
    CHoverButton b;
    b.setPalette(framePalette());
    ASSERT_TRUE(b.setImages(solid(kNormal), solid(kFourth)));
    const QImage idle = shot(b);
    hover(b, true);
    const QImage hovered = shot(b);
    for (int y = 0; y < idle.height(); ++y) {
        for (int x = 0; x < idle.width(); ++x) {
            // On a 20 x 10 button this is true for 56 pixels, which must take the face colour; the
            // other 144 must equal the idle shot.
            const bool edge = x == 0 || y == 0 || x == idle.width() - 1 || y == idle.height() - 1;
            if (edge)
                EXPECT_EQ(hovered.pixelColor(x, y), QColor(100, 110, 120)) << x << "," << y;
            else
                EXPECT_EQ(hovered.pixel(x, y), idle.pixel(x, y)) << x << "," << y;
        }
    }
    // The mouse has not left, so the disabled image is shown even for a hovered button.
    b.setEnabled(false);
    EXPECT_EQ(centre(b), kFourth);
}

TEST(HoverButton, MapsTheButtonGreysToThePalette)
{
    CHoverButton b;
    b.setPalette(framePalette());
    ASSERT_TRUE(b.setImages(solid(QColor(192, 192, 192)), solid(QColor(223, 223, 223))));
    // The slot image itself is read, not a shot, so the mapping is already in the stored picture:
    // 192 grey becomes Button and 223 grey becomes Midlight.
    EXPECT_EQ(b.slotImage(BitmapSlot::Normal).pixelColor(0, 0), QColor(100, 110, 120));
    EXPECT_EQ(b.slotImage(BitmapSlot::Disabled).pixelColor(0, 0), QColor(200, 200, 201));
}

TEST(FlatBitmapButton, LatchedStaysSunkenAfterTheMouseLeavesAndPressesRaised)
{
    CFlatBitmapButton b;
    b.setPalette(framePalette());
    ASSERT_TRUE(b.setImages(solid(kNormal), solid(kSecond), solid(kThird), solid(kFourth)));
    b.setLatched(true);
    // Entering and leaving must not undo the latch, as it would if hover and latch shared one
    // state.
    hover(b, true);
    hover(b, false);
    QImage img = shot(b);
    EXPECT_EQ(img.pixelColor(10, 5), kThird);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(10, 10, 10)); // shadow top left
    // (19, 9) is the last pixel of a 20 x 10 button, the corner opposite the shadow.
    EXPECT_EQ(img.pixelColor(19, 9), QColor(250, 250, 250));
    // Pressing a latched button turns the look round: the second image instead of the third, and
    // the highlight where the shadow was.
    b.setDown(true);
    img = shot(b);
    EXPECT_EQ(img.pixelColor(10, 5), kSecond);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(250, 250, 250)); // highlight top left
    b.setDown(false);
    b.setLatched(false);
    EXPECT_EQ(centre(b), kNormal);
    EXPECT_EQ(shot(b).pixelColor(0, 0), kNormal); // no frame
}

TEST(RecordButton, LooksPressedForTheWholeRecordingAlsoUnderTheMouse)
{
    CRecordButton b;
    ASSERT_TRUE(b.setImages(solid(kNormal), solid(kSecond), solid(kThird)));
    b.setForcedDown(true);
    EXPECT_EQ(centre(b), kThird);
    hover(b, true);
    EXPECT_EQ(centre(b), kThird);
    // No new enter event is sent: the hover was remembered while the forced state covered it, so
    // the second image appears at once.
    b.setForcedDown(false);
    EXPECT_EQ(centre(b), kSecond);
}

TEST(BitmapButton, TooltipTextNeedsATextAndFollowsTheActivateFlag)
{
    CRecordButton b;
    // A null text wins over the activate flag, so the tooltip stays off.
    b.setTooltipText(QString(), true);
    EXPECT_FALSE(b.tooltipActive());
    EXPECT_TRUE(b.toolTip().isEmpty());
    // The text is stored even when it is not activated; only the flag differs from the next call.
    b.setTooltipText(QStringLiteral("Play"), false);
    EXPECT_EQ(b.toolTip(), QStringLiteral("Play"));
    EXPECT_FALSE(b.tooltipActive());
    b.setTooltipText(QStringLiteral("Play"), true);
    EXPECT_TRUE(b.tooltipActive());
}

} // namespace
} // namespace norvelo
