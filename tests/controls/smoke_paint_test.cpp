// SPDX-License-Identifier: GPL-3.0-or-later
// Every control of the kit, set up as the main window sets it up, paints into an image.

#include "controls/custom_status_bar.h"
#include "controls/flat_bitmap_button.h"
#include "controls/hint_combo_box.h"
#include "controls/hover_buttons.h"
#include "controls/logo_static.h"
#include "controls/photo_static.h"
#include "controls/record_button.h"
#include "controls/standard_bar_ctrl.h"
#include "res/resource_images.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace norvelo {
namespace {

// Paints the widget on a magenta ground and checks that it covered some of it.
bool paintsSomething(QWidget& w)
{
    // Rendering needs an area: a control that its setup left without a size gets its preferred
    // one. If that is empty too, the scan below finds nothing and the test fails.
    if (w.size().isEmpty())
        w.resize(w.sizeHint());
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    // Passing only DrawChildren leaves out DrawWindowBackground. With it, the window's own
    // background would cover the magenta and even a control that draws nothing would pass.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // One changed pixel is enough, so this proves that the control draws, not that it
            // draws correctly.
            if (img.pixelColor(x, y) != QColor(Qt::magenta))
                return true;
        }
    }
    return false;
}

TEST(SmokePaint, EveryControlPaints)
{
    // Functions instead of finished widgets: each control is built in its own turn of the loop
    // below and destroyed at the end of it. The name is only for the failure message.
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> makers[] = {
        {"call button",
         [] {
             auto b = std::make_unique<CFourBitmapButton>();
             b->setBitmaps(330, 331, 332, 333);
             return b;
         }},
        {"box button",
         [] {
             auto b = std::make_unique<CBoxButton>();
             b->SetBitmap(428);
             return b;
         }},
        {"hover button",
         [] {
             auto b = std::make_unique<CHoverButton>();
             b->setBitmaps(326, 327);
             return b;
         }},
        {"record button",
         [] {
             auto b = std::make_unique<CRecordButton>();
             b->setBitmaps(1201, 1200, 1202);
             // Forced down makes the button draw its pressed bitmap as an overlay, so that path is
             // painted too.
             b->setForcedDown(true);
             return b;
         }},
        {"flat button",
         [] {
             auto b = std::make_unique<CFlatBitmapButton>();
             b->setBitmaps(326, 327, 328, 329);
             // Latched gives the sunken look, so a frame is drawn as well as the bitmap.
             b->setLatched(true);
             return b;
         }},
        {"photo",
         [] {
             auto p = std::make_unique<CPhotoStatic>();
             p->setBitmap(325);
             return p;
         }},
        {"logo",
         [] {
             auto l = std::make_unique<CLogoStatic>();
             l->setBitmap(425);
             return l;
         }},
        {"call box",
         [] {
             auto c = std::make_unique<CHintComboBox>();
             // A size set here is kept, because the size hint is used only for an empty one.
             c->resize(200, 24);
             return c;
         }},
        {"status bar",
         [] {
             auto s = std::make_unique<CCustomStatusBar>();
             s->resize(420, 20);
             // The text and both icons are filled in, so the bar has content to paint and not just
             // its ground.
             s->setStatusText(QStringLiteral("Connecting..."));
             s->setStatusIcon(ResourceImages::icon(IconId::StatusIdle));
             s->setPresenceIcon(ResourceImages::icon(IconId::PresenceOnline));
             return s;
         }},
        {"tool bar",
         [] {
             auto t = std::make_unique<CStandardBarCtrl>();
             // Both image lists are loaded before create(), and the buttons are added after it.
             t->loadImages(424, 24, 0xffffff);
             t->loadHotImages(427, 24, 0xffffff);
             t->create();
             // Seven buttons, with first arguments 600 to 606 paired with 0 to 6.
             for (int i = 0; i < 7; ++i)
                 t->addButton(600 + i, i);
             // Has to follow the loop, so that the size hint takes the added buttons into account.
             t->resize(t->sizeHint());
             return t;
         }},
    };
    for (const auto& [name, make] : makers) {
        auto w = make();
        // EXPECT lets the remaining controls be tried after one has failed.
        EXPECT_TRUE(paintsSomething(*w)) << name;
    }
}

} // namespace
} // namespace norvelo
