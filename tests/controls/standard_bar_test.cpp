// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/command_action.h"
#include "controls/standard_bar_ctrl.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// Exercises a tool bar control by itself, with no main window around it: images have to be loaded
// before the bar can be created, and buttons can only be added once it is. One test walks through
// that order from an empty bar; the others share a fixture whose bar is already created and holds
// seven buttons. Buttons are deleted and inserted by position, but looked up, enabled and reported
// by command id.
constexpr QRgb kWhite = 0xffffff;

TEST(StandardBarCtrl, CreatingBeforeTheImagesAreLoadedFails)
{
    CStandardBarCtrl bar;
    EXPECT_FALSE(bar.create());
    EXPECT_EQ(bar.addButton(606, 0), nullptr);
    EXPECT_FALSE(bar.loadImages(1, 24, kWhite));
    EXPECT_FALSE(bar.create());
    ASSERT_TRUE(bar.loadImages(424, 24, kWhite));
    ASSERT_TRUE(bar.loadHotImages(427, 24, kWhite));
    ASSERT_TRUE(bar.create());
    EXPECT_EQ(bar.objectName(), QStringLiteral("ctl_427")); // the bitmap loaded last
    EXPECT_EQ(bar.imageCount(), 8);
    EXPECT_EQ(bar.iconSize(), QSize(24, 24));
    EXPECT_FALSE(bar.isMovable());
    EXPECT_FALSE(bar.isFloatable());
}

class StandardBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bar.loadImages(424, 24, kWhite));
        ASSERT_TRUE(bar.create());
        // The second argument is the number of actions already present, so it runs from 0 to 6 as
        // the seven ids go in.
        for (int id : {606, 973, 11485, 11800, 11801, 11803, 11804})
            bar.addButton(id, static_cast<int>(bar.actions().size()));
    }
    CStandardBarCtrl bar;
};

TEST_F(StandardBarTest, ButtonsCanBeReplacedAtTheirPositions)
{
    ASSERT_EQ(bar.actions().size(), 7);
    // Deleting from the end keeps the lower positions valid. After 6, 5 and 4 are gone only 0 to 3
    // remain, so a second deletion at 4 is refused.
    EXPECT_TRUE(bar.deleteButton(6));
    EXPECT_TRUE(bar.deleteButton(5));
    EXPECT_TRUE(bar.deleteButton(4));
    EXPECT_FALSE(bar.deleteButton(4));
    bar.insertButton(4, 11801, 7);
    bar.insertButton(5, 11803, 5);
    bar.insertButton(6, 11804, 6);
    ASSERT_EQ(bar.actions().size(), 7);
    EXPECT_EQ(commandIdOf(bar.actions().at(4)), 11801);
    EXPECT_EQ(commandIdOf(bar.actions().at(6)), 11804);
    bar.setButtonEnabled(973, false);
    EXPECT_FALSE(bar.button(973)->isEnabled());
    int triggered = 0;
    QObject::connect(&bar, &CStandardBarCtrl::commandTriggered, &bar,
                     [&](int id) { triggered = id; });
    bar.button(11804)->trigger();
    EXPECT_EQ(triggered, 11804);
}

TEST_F(StandardBarTest, TooltipsComeFromTheOwnerThenTheMenuOrTheStringTable)
{
    // No menu: the string with the command's number (none for these, so empty).
    EXPECT_EQ(bar.tooltipText(606), QString());
    EXPECT_EQ(bar.tooltipText(168), QStringLiteral("メッセージ送り"));

    QMenu menu;
    setCommandId(menu.addAction(QStringLiteral("Add a Friend")), 606);
    bar.setTooltipMenu(&menu);
    EXPECT_EQ(bar.tooltipText(606), QStringLiteral("Add a Friend"));
    EXPECT_EQ(bar.tooltipText(168), QString()); // a menu without the item gives nothing

    // The provider is asked before the menu, and its empty answer for 606 lets the lookup go on to
    // the menu's text.
    bar.setTooltipProvider(
        [](int id) { return id == 973 ? QStringLiteral("Send a Message") : QString(); });
    EXPECT_EQ(bar.tooltipText(973), QStringLiteral("Send a Message"));
    EXPECT_EQ(bar.tooltipText(606), QStringLiteral("Add a Friend"));

    // This provider answers for 606 too, so its 100 characters win over the menu's text and are
    // cut to kMaxTooltip.
    bar.setTooltipProvider([](int) { return QString(100, QLatin1Char('t')); });
    EXPECT_EQ(bar.tooltipText(606).size(), CStandardBarCtrl::kMaxTooltip);
}

} // namespace
} // namespace norvelo
