// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/color_list_delegate.h"
#include "controls/color_list_model.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QListView>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace norvelo {
namespace {

// Follows row colours from their holder, through the list model, to the painted list.
// CListItemColors takes its first colours from a palette, ColorListModel keeps one such object per
// row and hands it out through item roles, and ColorListDelegate paints the row from the model.
// The palette built here uses unusual values, so a colour that comes from it cannot be confused
// with the application's own.
QPalette listPalette()
{
    QPalette pal;
    pal.setColor(QPalette::Active, QPalette::WindowText, QColor(1, 2, 3));
    pal.setColor(QPalette::Active, QPalette::Window, QColor(4, 5, 6));
    return pal;
}

TEST(ListItemColors, NewEntriesTakeThePalettesColours)
{
    // Two entries, with one colour read from each, show that the palette fills more than the
    // first.
    const CListItemColors c(2, listPalette());
    EXPECT_EQ(c.count(), 2);
    EXPECT_EQ(c.GetTextColor(1), QColor(1, 2, 3));
    EXPECT_EQ(c.GetBackColor(0), QColor(4, 5, 6));
    EXPECT_EQ(c.GetImage(), 0);
}

TEST(ListItemColors, OutOfRangeSetsNothingAndGetsTheDesktopColour)
{
    CListItemColors c(1, listPalette());
    // With a count of 1 the only valid index is 0, so 1 is the first one past the end and -1 the
    // first one before it.
    EXPECT_FALSE(c.SetTextColor(QColor(9, 9, 9), 1));
    EXPECT_FALSE(c.SetTextColor(QColor(9, 9, 9), -1));
    // The refused calls must not have touched the valid entry either.
    EXPECT_EQ(c.GetTextColor(0), QColor(1, 2, 3));
    // The fallback comes from the application's palette, not from the one given to the
    // constructor.
    const QPalette desktop = QGuiApplication::palette();
    EXPECT_EQ(c.GetTextColor(1), desktop.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(c.GetBackColor(5), desktop.color(QPalette::Active, QPalette::Window));
    EXPECT_TRUE(c.SetTextColor(QColor(9, 9, 9), 0));
    EXPECT_EQ(c.GetTextColor(0), QColor(9, 9, 9));
}

TEST(ColorListModel, RowsCarryTextColoursImageAndValue)
{
    ColorListModel model;
    CListItemColors grey(1, listPalette());
    grey.SetTextColor(QColor(155, 155, 155), 0);
    grey.SetImage(0);
    model.appendRow(QStringLiteral("alice"), grey, QStringLiteral("id-a"));
    model.appendRow(QStringLiteral("carol"), CListItemColors(1, listPalette()));
    // Inserting at 1 pushes carol from row 1 to row 2, which the findText check below relies on.
    EXPECT_EQ(model.insertRow(1, QStringLiteral("bob"), CListItemColors(1, listPalette())), 1);
    // A row past the end is not refused but clamped: with three rows present, 99 becomes 3, and
    // the return value tells where the row went.
    EXPECT_EQ(model.insertRow(99, QStringLiteral("dave"), CListItemColors(1, listPalette())), 3);

    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.text(1), QStringLiteral("bob"));
    EXPECT_EQ(model.findText(QStringLiteral("carol")), 2);
    EXPECT_EQ(model.findText(QStringLiteral("zed")), -1);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(first.data(Qt::DisplayRole).toString(), QStringLiteral("alice"));
    EXPECT_EQ(first.data(Qt::ForegroundRole).value<QColor>(), QColor(155, 155, 155));
    EXPECT_EQ(first.data(Qt::BackgroundRole).value<QColor>(), QColor(4, 5, 6));
    EXPECT_EQ(first.data(ColorListModel::ImageIndexRole).toInt(), 0);
    EXPECT_EQ(first.data(ColorListModel::UserValueRole).toString(), QStringLiteral("id-a"));
    // The whole object travels through a QVariant and is compared by value, so the changed text
    // colour has to survive the trip.
    EXPECT_EQ(first.data(ColorListModel::ColorsRole).value<CListItemColors>(), grey);
}

TEST(ColorListModel, ChangesAreSignalledAndBadRowsRefused)
{
    ColorListModel model;
    model.appendRow(QStringLiteral("alice"), CListItemColors(1, listPalette()));
    // The spy is attached after the append, so it counts only the three setters below, one signal
    // each.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(model.setImage(0, 3));
    EXPECT_TRUE(model.setTextColor(0, QColor(0, 0, 0)));
    EXPECT_TRUE(model.setText(0, QStringLiteral("alice2")));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(model.colors(0).GetImage(), 3);
    EXPECT_FALSE(model.setImage(1, 0));
    EXPECT_FALSE(model.setText(-1, QString()));
    EXPECT_FALSE(model.removeRowAt(1));
    // Row 5 does not exist, so index() gives an invalid index and its data is an invalid QVariant.
    EXPECT_FALSE(model.index(5).data(Qt::DisplayRole).isValid());
    EXPECT_TRUE(model.removeRowAt(0));
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ColorListDelegate, DrawsTheSelectedRowOnTheListGreen)
{
    ColorListModel model;
    model.appendRow(QStringLiteral("alice"), CListItemColors(1, listPalette()));
    model.appendRow(QStringLiteral("bob"), CListItemColors(1, listPalette()));
    QListView view;
    ColorListDelegate delegate;
    // The view does not own its delegate or its model; both live on the stack here.
    delegate.setRowHeight(20);
    view.setItemDelegate(&delegate);
    view.setModel(&model);
    view.resize(120, 80);
    view.setCurrentIndex(model.index(1));
    view.show();
    // Lets the pending show, layout and paint events run before the rows are measured.
    QCoreApplication::processEvents();
    const QImage img = view.viewport()->grab().toImage();
    EXPECT_EQ(view.visualRect(model.index(1)).height(), 20);
    const QRect row1 = view.visualRect(model.index(1));
    // Sampled near the right end at mid height, where the short text does not reach, so the pixel
    // is pure background.
    EXPECT_EQ(img.pixelColor(row1.right() - 2, row1.center().y()), QColor(192, 245, 215));
    const QRect row0 = view.visualRect(model.index(0));
    // The row that is not selected keeps its own background colour from the model.
    EXPECT_EQ(img.pixelColor(row0.right() - 2, row0.center().y()), QColor(4, 5, 6));
}

} // namespace
} // namespace norvelo
