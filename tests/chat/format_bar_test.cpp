// SPDX-License-Identifier: GPL-3.0-or-later
// The formatting bar's look-ups, the bar itself offscreen in each language, and the colour popups.
#include "chat/ui/chat_ids.h"
#include "chat/ui/color_menus.h"
#include "chat/ui/format_bar.h"
#include "chat/ui/msg_tool_bar.h"
#include "controls/command_action.h"
#include "res/resource_ids.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace norvelo::test {

using namespace norvelo::chat;

// Pins the search order: an exact match in any position first, then a prefix match from the second
// entry to the end, and the first entry last. So "Ar" gives 1, "Arial Black", although "Arial"
// stands before it.
TEST(FormatBarLookups, FaceIsFoundByExactNameThenByPrefix)
{
    const QStringList entries{QStringLiteral("Arial"), QStringLiteral("Arial Black"),
                              QStringLiteral("Courier"), QStringLiteral("Courier New"),
                              QStringLiteral("Tahoma")};
    // An index of -1 means no entry fits. That includes the empty name, though it would be a
    // prefix of every entry.
    struct Case {
        const char* face;
        int index;
    };
    const Case cases[] = {
        {"Arial", 0},       // exact, never the later "Arial Black"
        {"arial black", 1}, // case does not matter
        {"Cour", 2},        // prefix: the first one from the second entry on
        {"Ar", 1},          // the first entry is tried last
        {"Tahoma", 4},      {"Verdana", -1}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findFaceIndex(entries, QString::fromUtf8(c.face)), c.index) << c.face;
    EXPECT_EQ(findFaceIndex({}, QStringLiteral("Arial")), -1);
}

// Sizes between two entries go up to the next one, and heights turn into points by height × 72 /
// dpi.
TEST(FormatBarLookups, SizeAndHeightConversions)
{
    // index into 8 9 10 11 12 14 16 18 20 22 24 26 28 36 48
    const std::pair<int, int> sizes[] = {{9, 1},   {10, 2},  {13, 5},  {7, 0},
                                         {48, 14}, {50, -1}, {37, 14}, {0, -1}};
    // 13 is not listed and becomes 14 at index 5, and 37 becomes 48 at index 14. 7 takes the
    // smallest entry, but 0 and anything above 48 have no index.
    for (const auto& [points, index] : sizes)
        EXPECT_EQ(findSizeIndex(points), index) << points;
    // 13 × 72 / 96 is 9.75 and gives 9, so the fraction is cut off; 17 × 72 / 120 is 10.2 and
    // gives 10. The positive height 12 comes back unchanged, without the conversion.
    EXPECT_EQ(pointsFromLogHeight(-13, 96), 9);
    EXPECT_EQ(pointsFromLogHeight(-17, 120), 10);
    EXPECT_EQ(pointsFromLogHeight(12, 96), 12);
}

// Names starting with "@" and empty names are left out and the rest is sorted. "tahoma" and
// "Tahoma" count as one face, and the spelling that came first stays.
TEST(FormatBarLookups, AtSignFacesAreNeverListed)
{
    const QStringList listed = listedFontFaces(
        {QStringLiteral("@MS Gothic"), QStringLiteral("tahoma"), QStringLiteral("MS Gothic"),
         QStringLiteral("Arial"), QStringLiteral("Tahoma"), QString()});
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Arial"), QStringLiteral("MS Gothic"),
                                   QStringLiteral("tahoma")}));
}

// Builds one bar, checks the places of its two lists, and then switches the same bar through the
// languages, so the tips have to change on existing buttons.
TEST(FormatBar, ButtonsListsAndTipsInEachLanguage)
{
    const QStringList faces{QStringLiteral("Arial"), QStringLiteral("Arial Black"),
                            QStringLiteral("@Hidden"), QStringLiteral("Zeta")};
    CFormatToolBarCtrl bar(nullptr, faces);
    EXPECT_EQ(bar.objectName(), QStringLiteral("ctl_420"));
    EXPECT_EQ(bar.fontCombo()->geometry().left(), 120);
    // QRect::right() is the last column inside, so 1 is added to get the edge: the list runs from
    // 120 to 240.
    EXPECT_EQ(bar.fontCombo()->geometry().right() + 1, 240);
    EXPECT_EQ(bar.sizeCombo()->geometry().left(), 250);
    EXPECT_EQ(bar.sizeCombo()->geometry().right() + 1, 310);
    // Four faces went in, but "@Hidden" is not listed.
    EXPECT_EQ(bar.fontCombo()->count(), 3);
    ASSERT_EQ(bar.sizeCombo()->count(), 15);
    EXPECT_EQ(bar.sizeCombo()->itemText(0), QStringLiteral("8"));
    EXPECT_EQ(bar.sizeCombo()->itemText(14), QStringLiteral("48"));
    // 924 to 926 switch an effect on and off and stay down. 927 is for the colour and has no state
    // of its own.
    for (int id : {924, 925, 926, 927}) {
        ASSERT_NE(bar.button(id), nullptr) << id;
        EXPECT_FALSE(bar.button(id)->icon().isNull()) << id;
        EXPECT_EQ(bar.button(id)->isCheckable(), id != 927) << id;
    }

    struct Tips {
        UiLanguage lang;
        const char* texts[4];
    };
    // The texts stand in the order of the button ids, from 924 to 927.
    const Tips tips[] = {
        {UiLanguage::Japanese, {"太字", "斜体", "下線", "文字色"}},
        {UiLanguage::English, {"Bold", "Italic", "UnderLine", "FontColor"}},
        {UiLanguage::Chinese, {"加粗", "倾斜", "下划线", "字体颜色"}},
    };
    for (const Tips& t : tips) {
        bar.SetLanguage(t.lang);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(bar.button(924 + i)->toolTip(), QString::fromUtf8(t.texts[i]));
    }
}

// SetBarFont goes through the same look-ups as above, so a size of 13 selects 14. An unknown face
// falls back to the first entry here, while SelectFontName reports false and leaves the selection
// as it was.
TEST(FormatBar, BarFontSelectsItsFaceAndSize)
{
    CFormatToolBarCtrl bar(
        nullptr, {QStringLiteral("Arial"), QStringLiteral("Arial Black"), QStringLiteral("Zeta")});
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(13);
    bar.SetBarFont(font);
    EXPECT_EQ(bar.FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(bar.FontSize(), 14);

    font.setFamily(QStringLiteral("Nothing Like It"));
    font.setPointSize(50);
    bar.SetBarFont(font);
    EXPECT_EQ(bar.FontName(), QStringLiteral("Arial")); // no such face: the first entry
    EXPECT_EQ(bar.FontSize(), 0);                       // above 48: no size

    EXPECT_TRUE(bar.SelectFontName(QStringLiteral("zeta")));
    EXPECT_EQ(bar.FontName(), QStringLiteral("Zeta"));
    EXPECT_FALSE(bar.SelectFontName(QStringLiteral("Verdana")));
    EXPECT_EQ(bar.FontName(), QStringLiteral("Zeta"));
}

// Only the user's choice in a list reformats the text; Enter and Escape in a list stop at the
// bar.
TEST(FormatBar, UserChoiceSignalsAndKeysStayInTheBar)
{
    QWidget window;
    CFormatToolBarCtrl bar(&window, {QStringLiteral("Arial"), QStringLiteral("Zeta")});
    int changes = 0;
    QObject::connect(&bar, &CFormatToolBarCtrl::fontChanged, &bar, [&] { ++changes; });
    // Choices made by the program must not raise fontChanged; otherwise showing the format at the
    // caret would reformat the text.
    bar.SelectFontSize(12);
    bar.SelectFontName(QStringLiteral("Zeta"));
    EXPECT_EQ(changes, 0);
    // Down moves from 12 to the next entry, 14, and counts as the user's choice, so exactly one
    // signal follows.
    QTest::keyClick(bar.sizeCombo(), Qt::Key_Down);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(bar.FontSize(), 14);

    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        // The event is built and sent by hand because its accepted flag is needed afterwards. Qt
        // passes an ignored key press on to the parent widget, so acceptance is what keeps it in
        // the bar.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(bar.fontCombo(), &press);
        EXPECT_TRUE(press.isAccepted()) << key;
    }
}

// Create() fails until normal images are loaded, and a failed load with an unknown id does not
// count. Hot images are optional for each button.
TEST(ChatToolBar, NeedsItsImagesAndMakesTheThirdButtonACheckButton)
{
    CMsgToolBarCtrl bar;
    EXPECT_FALSE(bar.Create());
    EXPECT_FALSE(bar.LoadNormalImages(9999, 23, qRgb(255, 255, 255)));
    EXPECT_FALSE(bar.Create());
    ASSERT_TRUE(bar.LoadNormalImages(toInt(BitmapId::ChatToolBarImages), 23, qRgb(255, 255, 255)));
    ASSERT_TRUE(bar.LoadHotImages(toInt(BitmapId::ChatToolBarHotImages), 23, qRgb(255, 255, 255)));
    ASSERT_TRUE(bar.Create());
    EXPECT_EQ(bar.iconSize(), QSize(23, 20));
    for (int i = 0; i < 5; ++i) {
        QAction* a = bar.AddButton(i, 600 + i, QStringLiteral("tip %1").arg(i));
        // The position decides, not the command id: the button at index 2 is checkable.
        EXPECT_EQ(a->isCheckable(), i == 2) << i;
        EXPECT_TRUE(a->text().isEmpty());
        EXPECT_EQ(a->toolTip(), QStringLiteral("tip %1").arg(i));
        EXPECT_FALSE(a->icon().isNull());
        // Only the first four have a hot image; the fifth shows its normal one.
        EXPECT_EQ(a->icon().availableSizes(QIcon::Active).isEmpty(), i == 4) << i;
    }
}

// The text colours have the ids 700 to 709 and the background colours 183 to 192, ten each. Both
// menus start with their first item as the current one.
TEST(ColorPopups, ItemsColoursAndCurrentMark)
{
    EXPECT_EQ(GetTextMenuColor(700), (RgbColor{0, 0, 0}));
    EXPECT_EQ(GetTextMenuColor(704), (RgbColor{255, 0, 0}));
    EXPECT_EQ(GetTextMenuColor(709), (RgbColor{0, 255, 255}));
    EXPECT_EQ(GetBoardColor(183), (RgbColor{255, 255, 255}));
    EXPECT_EQ(GetBoardColor(186), (RgbColor{225, 220, 220}));
    EXPECT_EQ(GetBoardColor(192), (RgbColor{255, 230, 230}));

    CTextColorMenu text;
    CBoardColorMenu board;
    ASSERT_EQ(text.actions().size(), 10);
    ASSERT_EQ(board.actions().size(), 10);
    EXPECT_EQ(commandIdOf(text.actions().front()), 700);
    EXPECT_EQ(commandIdOf(board.actions().back()), 192);
    EXPECT_EQ(text.current(), 700);
    EXPECT_EQ(board.current(), 183);
    text.SetCurrent(707);
    EXPECT_EQ(text.GetCurrentColor(), (RgbColor{0, 0, 255}));
    text.SetCurrent(999); // not an item: the mark stays
    EXPECT_EQ(text.current(), 707);

    const QSize a = text.itemSize(700);
    // An item is as wide as its text plus 50 pixels. The expected width is measured in the test,
    // so it does not depend on the installed font.
    EXPECT_EQ(a.width(), CDisplayIC().textSize(QStringLiteral("A")).width() + 50);
    EXPECT_EQ(board.itemSize(183).width(),
              CDisplayIC().textSize(QStringLiteral("BC0")).width() + 50);

    // The swatch is the item's colour; the current item carries the mark at its left.
    QImage image(a.width(), 20, QImage::Format_RGB32);
    // Gray is none of the item colours tested, so a pixel that was not painted cannot pass for a
    // swatch.
    image.fill(Qt::gray);
    {
        QPainter p(&image);
        text.drawItem(p, QRect(0, 0, a.width(), 20), 707, false, false);
    }
    EXPECT_EQ(image.pixelColor(a.width() / 2, 10), QColor(0, 0, 255));
    // Item 707 is current, so the spot at x = 7 carries the mark. In the second image 704 is drawn
    // while 707 is still current, and the same spot must not have the item's colour.
    EXPECT_EQ(image.pixelColor(7, 10), QColor(0, 0, 255));
    image.fill(Qt::gray);
    {
        QPainter p(&image);
        text.drawItem(p, QRect(0, 0, a.width(), 20), 704, false, false);
    }
    EXPECT_EQ(image.pixelColor(a.width() / 2, 10), QColor(255, 0, 0));
    EXPECT_NE(image.pixelColor(7, 10), QColor(255, 0, 0));
}

TEST(ColorPopups, KeysChooseAnItem)
{
    CTextColorMenu menu;
    int chosen = 0;
    QObject::connect(&menu, &QMenu::triggered, &menu, [&](QAction* a) { chosen = commandIdOf(a); });
    menu.popup(QPoint(10, 10));
    // Keys are sent once the popup is really shown, as it has to be open to take them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The first Down goes to item 700 and the second to 701, which Return then chooses.
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(chosen, 701);
    EXPECT_FALSE(menu.isVisible());
}

} // namespace norvelo::test
