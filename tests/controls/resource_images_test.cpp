// SPDX-License-Identifier: GPL-3.0-or-later
#include "res/resource_images.h"

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// Checks the built-in pictures and the helpers that cut and recolour them. The first tests load
// real resources by id and compare sizes and counts with what the controls need; the later ones
// use tiny images made in place, where the result of each pixel can be worked out by hand. A
// missing resource gives a null or empty result, except for the cursor, which falls back to a
// standard shape.
struct StripCase {
    BitmapId id;
    int width;
    int images;
};

TEST(ResourceImages, StripsHoldTheirImagesAtTheirWidths)
{
    const StripCase cases[] = {
        {BitmapId::MainTabImages, 22, 4},
        {BitmapId::PresenceImages, 18, 5},
        {BitmapId::ToolBarImages, 24, 8},
        {BitmapId::ToolBarHotImages, 24, 8},
    };
    for (const auto& c : cases) {
        const QImage strip = ResourceImages::bitmap(c.id);
        ASSERT_FALSE(strip.isNull()) << toInt(c.id);
        // An exact product, so no column is left over: 22 x 4 makes 88 for the tabs and 18 x 5
        // makes 90 for the presence images.
        EXPECT_EQ(strip.width(), c.width * c.images) << toInt(c.id);
        EXPECT_EQ(ResourceImages::strip(toInt(c.id), c.width, 0xffffff).size(), c.images);
    }
}

TEST(ResourceImages, ButtonBitmapSetsShareOneSize)
{
    const std::initializer_list<std::initializer_list<BitmapId>> sets = {
        {BitmapId::CallNormal, BitmapId::CallHover, BitmapId::CallPressed, BitmapId::CallDisabled,
         BitmapId::StopNormal, BitmapId::StopHover, BitmapId::StopPressed, BitmapId::StopDisabled},
        {BitmapId::RecordPlayNormal, BitmapId::RecordPlayHover, BitmapId::RecordPlayPressed},
        {BitmapId::RecordPauseNormal, BitmapId::RecordPauseHover, BitmapId::RecordPausePressed},
        {BitmapId::RecordStopNormal, BitmapId::RecordStopHover, BitmapId::RecordStopPressed,
         BitmapId::RecordRecordNormal, BitmapId::RecordRecordHover, BitmapId::RecordRecordPressed},
        {BitmapId::LogAllCalls, BitmapId::LogMissedCalls, BitmapId::LogIncomingCalls,
         BitmapId::LogOutgoingCalls, BitmapId::LogClear},
    };
    for (const auto& set : sets) {
        const QSize size = ResourceImages::bitmap(*set.begin()).size();
        // Needed because null images all have the same empty size and would pass the comparison
        // below.
        EXPECT_FALSE(size.isEmpty());
        for (BitmapId id : set)
            EXPECT_EQ(ResourceImages::bitmap(id).size(), size) << toInt(id);
    }
    EXPECT_EQ(ResourceImages::bitmap(BitmapId::LogMissedCalls).width(), 25);
    EXPECT_FALSE(ResourceImages::bitmap(BitmapId::PartnerPhoto).isNull());
    EXPECT_FALSE(ResourceImages::bitmap(BitmapId::LoginLogo).isNull());
}

TEST(ResourceImages, IconsAndCursorLoad)
{
    for (IconId id :
         {IconId::Application, IconId::StatusIdle, IconId::StatusRinging, IconId::StatusTalking,
          IconId::PresenceOnline, IconId::PresenceOffline, IconId::PresenceAway}) {
        const QIcon icon = ResourceImages::icon(id);
        ASSERT_FALSE(icon.isNull()) << toInt(id);
        // An icon can be non-null and still give no picture, so one is requested at a small size
        // as well.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << toInt(id);
    }
    // At least two sizes, so the application icon is not just one picture scaled.
    EXPECT_GE(ResourceImages::icon(IconId::Application).availableSizes().size(), 2);
    const QCursor hand = ResourceImages::cursor(CursorId::Hand);
    // BitmapCursor shows that the picture was loaded, since the fallback for a missing cursor has
    // another shape.
    EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
    EXPECT_EQ(hand.hotSpot(), QPoint(9, 1));
}

TEST(ResourceImages, MissingResourcesAreNull)
{
    EXPECT_TRUE(ResourceImages::bitmap(1).isNull());
    EXPECT_TRUE(ResourceImages::icon(1).isNull());
    EXPECT_TRUE(ResourceImages::strip(1, 18, 0xffffff).isEmpty());
    EXPECT_EQ(ResourceImages::cursor(1).shape(), Qt::PointingHandCursor);
}

TEST(ResourceImages, SliceStripMasksTheKeyColourAndDropsARemainder)
{
    QImage strip(10, 2, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    // The one pixel that is not the key colour; at column 1 it lands in the first slice.
    strip.setPixel(1, 0, qRgb(10, 20, 30));
    const auto parts = ResourceImages::sliceStrip(strip, 4, 0xffffff);
    ASSERT_EQ(parts.size(), 2); // 10 / 4: the last 2 columns are not an image
    const QImage first = parts.at(0).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(first.size(), QSize(4, 2));
    // White is the key here, so it becomes fully transparent, while the coloured pixel next to it
    // stays opaque and unchanged.
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0);
    EXPECT_EQ(first.pixel(1, 0), qRgb(10, 20, 30));
    // A slice width of 0 gives an empty list instead of a division by zero.
    EXPECT_TRUE(ResourceImages::sliceStrip(strip, 0, 0xffffff).isEmpty());
    EXPECT_TRUE(ResourceImages::sliceStrip(QImage(), 4, 0xffffff).isEmpty());
}

TEST(ResourceImages, MapSysGreysReplacesOnlyTheThreeGreys)
{
    QImage img(4, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgb(128, 128, 128));
    img.setPixel(1, 0, qRgb(192, 192, 192));
    img.setPixel(2, 0, qRgb(223, 223, 223));
    // One step away from 192 grey in a single channel: it must stay as it is, so the match is
    // exact and not by nearness.
    img.setPixel(3, 0, qRgb(191, 192, 192));
    // The three colours replace 128, 192 and 223 in that order.
    const QImage out =
        ResourceImages::mapSysGreys(img, QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3));
    EXPECT_EQ(out.pixel(0, 0), qRgb(1, 1, 1));
    EXPECT_EQ(out.pixel(1, 0), qRgb(2, 2, 2));
    EXPECT_EQ(out.pixel(2, 0), qRgb(3, 3, 3));
    EXPECT_EQ(out.pixel(3, 0), qRgb(191, 192, 192));
}

} // namespace
} // namespace norvelo
