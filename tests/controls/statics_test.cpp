// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/logo_static.h"
#include "controls/photo_static.h"
#include "res/resource_images.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// Checks that a picture control sizes itself to its bitmap and paints it unscaled, and that a logo
// control opens the home page on a left click. Painting is verified by grabbing the widget and
// comparing pixels; clicks are mouse events sent straight to the widget, with a replacement opener
// that records each URL instead of starting a browser. The address filter is tested by direct
// calls.
TEST(PhotoStatic, IsTheBitmapPlusFourAndDrawsItAtOneOne)
{
    CPhotoStatic photo;
    photo.move(30, 40);
    EXPECT_FALSE(photo.setBitmap(1));
    EXPECT_EQ(photo.bitmapId(), 0);
    ASSERT_TRUE(photo.setBitmap(toInt(BitmapId::PartnerPhoto)));
    const QImage bitmap = ResourceImages::bitmap(BitmapId::PartnerPhoto);
    EXPECT_EQ(photo.size(), bitmap.size() + QSize(4, 4));
    EXPECT_EQ(photo.pos(), QPoint(30, 40));
    EXPECT_EQ(photo.bitmapId(), 325);
    const QImage shot = photo.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shot.pixel(1, 1), bitmap.pixel(0, 0));
    // The bitmap starts at (1, 1), so its last pixel (w-1, h-1) lands at (w, h). Together the two
    // corners rule out scaling.
    EXPECT_EQ(shot.pixel(bitmap.width(), bitmap.height()),
              bitmap.pixel(bitmap.width() - 1, bitmap.height() - 1));
}

void press(QWidget& w, QEvent::Type type, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)), button, button,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

TEST(LogoStatic, ClicksOpenTheHomePageWithTheHandCursor)
{
    CLogoStatic logo;
    ASSERT_TRUE(logo.setBitmap(toInt(BitmapId::LoginLogo)));
    EXPECT_EQ(logo.cursor().shape(), Qt::BitmapCursor);
    QList<QUrl> opened;
    logo.setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    press(logo, QEvent::MouseButtonPress, Qt::LeftButton);
    press(logo, QEvent::MouseButtonPress, Qt::RightButton);
    press(logo, QEvent::MouseButtonPress, Qt::LeftButton);
    // Three presses but two URLs, because the right button does nothing.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.first(), homePageUrl());
    EXPECT_TRUE(homePageUrl().scheme().startsWith(QStringLiteral("http")));
}

TEST(LogoStatic, OnlyWebAddressesAreOpened)
{
    EXPECT_FALSE(openWebPage(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(openWebPage(QUrl(QStringLiteral("IExplore.exe"))));
    EXPECT_FALSE(openWebPage(QUrl()));
}

} // namespace
} // namespace norvelo
