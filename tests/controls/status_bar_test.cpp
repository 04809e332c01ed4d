// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/command_action.h"
#include "controls/custom_status_bar.h"
#include "controls/icon_menu.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// A main menu as the window builds it: Manager > Change Status > Online / Offline / Away.
struct MainMenu {
    // The commands sit two menus deep, and the menu bar owns both menus, so the whole tree goes
    // away with it.
    MainMenu()
    {
        QMenu* manager = bar.addMenu(QStringLiteral("Manager"));
        QMenu* status = manager->addMenu(QStringLiteral("Change Status"));
        const std::pair<int, const char16_t*> items[] = {
            {600, u"オンライン"}, {601, u"オフライン"}, {602, u"退席中"}};
        for (const auto& [id, text] : items)
            setCommandId(status->addAction(QString::fromUtf16(text)), id);
    }
    QMenuBar bar;
};

// sendEvent() returns after the widget has handled the press, so callers can check the effect
// straight away. No release is sent.
void click(QWidget& w, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

TEST(IconMenu, CutsLongTextsAndReplacesARepeatedCommand)
{
    CIconMenu menu;
    ASSERT_TRUE(menu.loadImages(423, 18, 0xffffff));
    EXPECT_EQ(menu.imageCount(), 5);
    menu.addItem(600, QString(40, QLatin1Char('x')), 1);
    menu.addItem(601, QStringLiteral("b"), -1);
    // Adding 600 again changes its text and image in place: the menu stays at two items and 600
    // stays first.
    menu.addItem(600, QStringLiteral("a"), 2);
    const auto items = menu.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].commandId, 600);
    EXPECT_EQ(items[0].text, QStringLiteral("a"));
    EXPECT_EQ(items[0].imageIndex, 2);
    // An image index of -1 leaves the action without an icon.
    EXPECT_TRUE(menu.actions().at(1)->icon().isNull());
    EXPECT_EQ(menu.addItem(700, QString(40, QLatin1Char('y')), 0)->text().size(),
              CIconMenu::kMaxText);
    EXPECT_FALSE(menu.loadImages(1, 18, 0xffffff));
}

TEST(IconMenu, TriggeringAnItemGivesItsCommand)
{
    CIconMenu menu;
    menu.addItem(602, QStringLiteral("Away"), 2);
    int chosen = 0;
    QObject::connect(&menu, &CIconMenu::commandChosen, &menu, [&](int id) { chosen = id; });
    menu.actions().first()->trigger();
    EXPECT_EQ(chosen, 602);
}

TEST(CustomStatusBar, PresenceMenuTakesItsTextsFromTheMenuSource)
{
    // The menu source is declared before the status bar, so it is destroyed after the bar that was
    // given its address.
    MainMenu main;
    CCustomStatusBar bar;
    bar.setPresenceMenuSource(&main.bar);
    const auto menu = bar.buildPresenceMenu();
    const auto items = menu->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].commandId, 600);
    // Image indexes do not follow the order of the ids: 600 uses image 1, 601 image 0 and 602
    // image 2.
    EXPECT_EQ(items[0].imageIndex, 1);
    EXPECT_EQ(items[0].text, QStringLiteral("オンライン"));
    EXPECT_EQ(items[1].commandId, 601);
    EXPECT_EQ(items[1].imageIndex, 0);
    EXPECT_EQ(items[2].commandId, 602);
    EXPECT_EQ(items[2].imageIndex, 2);
    EXPECT_EQ(items[2].text, QStringLiteral("退席中"));
    for (QAction* a : menu->actions())
        EXPECT_FALSE(a->icon().isNull());
}

TEST(CustomStatusBar, OnlyAClickInPaneTwoOpensThePresenceMenu)
{
    MainMenu main;
    QWidget window;
    window.resize(420, 100);
    // The window is the parent and deletes the bar.
    auto* bar = new CCustomStatusBar(&window);
    bar->setPresenceMenuSource(&main.bar);
    bar->setGeometry(0, 80, 420, 20);
    window.show();
    // Lets pending show and resize events run before the pane rectangles are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->paneRect(1).width(), 20);
    EXPECT_EQ(bar->paneRect(2).width(), 70);

    for (int pane : {0, 1}) {
        click(*bar, bar->paneRect(pane).center());
        EXPECT_EQ(bar->openPresenceMenu(), nullptr) << pane;
    }
    int chosen = 0;
    QObject::connect(bar, &CCustomStatusBar::presenceCommand, bar, [&](int id) { chosen = id; });
    // The press has to return with the menu already open. A menu run in its own blocking event
    // loop would hold the test here, and the checks below would not be reached.
    click(*bar, bar->paneRect(2).center());
    CIconMenu* menu = bar->openPresenceMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->items().size(), 3);
    // Position 1 is the entry for 601, and trigger() emits its signals before returning.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(chosen, 601);
    menu->close();
}

TEST(CustomStatusBar, ShowsTextAndIcons)
{
    CCustomStatusBar bar;
    bar.setStatusText(QStringLiteral("Connecting..."));
    EXPECT_EQ(bar.statusText(), QStringLiteral("Connecting..."));
    bar.setStatusIcon(QIcon());
    bar.setPresenceIcon(QIcon());
    EXPECT_GE(bar.minimumSizeHint().height(), 20);
}

TEST(CommandAction, FindsCommandsInSubmenusOnly)
{
    MainMenu main;
    ASSERT_NE(findCommandAction(&main.bar, 601), nullptr);
    EXPECT_EQ(findCommandAction(&main.bar, 601)->text(), QStringLiteral("オフライン"));
    // An id that is in no menu and a null source both give a null action.
    EXPECT_EQ(findCommandAction(&main.bar, 999), nullptr);
    EXPECT_EQ(findCommandAction(nullptr, 601), nullptr);
}

} // namespace
} // namespace norvelo
