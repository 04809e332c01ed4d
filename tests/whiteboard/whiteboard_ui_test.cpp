// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/ui/color_menu.h"
#include "whiteboard/ui/paint_renderer.h"
#include "whiteboard/ui/paint_static.h"
#include "whiteboard/ui/paint_tool_bar.h"
#include "whiteboard/ui/pen_width_static.h"
#include "whiteboard/ui/whiteboard_panel.h"
#include "whiteboard/whiteboard_document.h"

#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "board_fakes.h"

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;

// Forces the alpha to 255 so that a pixel compares equal to qRgb(), whatever format the image has.
QRgb at(const QImage& img, int x, int y)
{
    return img.pixel(x, y) | 0xFF000000u;
}

// Builds a stroke of fixed width 4. The colour is a palette index, not a colour value: the tests
// here see 0 as red, 2 as blue and 3 as yellow.
PaintStroke strokeOf(PaintTool tool, std::vector<PaintPoint> points, std::uint8_t colour = 0)
{
    PaintStroke s;
    s.Tool = toInt(tool);
    s.Colour = colour;
    s.Width = 4;
    s.Points = std::move(points);
    return s;
}

TEST(PaintRenderer, BrushDarkensLikeAHighlighterAndPencilCovers)
{
    QImage ground(40, 40, QImage::Format_RGB32);
    ground.fill(QColor(100, 200, 50));
    PaintPage page;
    page.OwnStrokes.push_back(strokeOf(PaintTool::Brush, {{0, 10}, {39, 10}}));
    page.OwnStrokes.push_back(strokeOf(PaintTool::Pencil, {{0, 30}, {39, 30}}));
    // The visible count is separate from the list. Adding strokes by hand does not raise it, and
    // strokes beyond it are not drawn.
    page.OwnVisible = 2;
    const QImage img = RenderPaintPage(page, ground);
    EXPECT_EQ(img.size(), QSize(1600, 1600));
    // The brush only takes bits away from the ground: 100 stays, 200 loses 64 and 8 and becomes
    // 128, and 50 loses 2 and becomes 48. The pencil below gives pure red whatever lies under it.
    EXPECT_EQ(at(img, 20, 10), qRgb(100, 128, 48));
    EXPECT_EQ(at(img, 20, 30), qRgb(255, 0, 0));
    EXPECT_EQ(at(img, 20, 20), qRgb(100, 200, 50));
    // The ground is 40 by 40 at the top left corner; the rest of the 1600 by 1600 page is white.
    EXPECT_EQ(at(img, 100, 100), qRgb(255, 255, 255));
}

TEST(PaintRenderer, DrawsVisibleStrokesOnlyAndSkipsWhatCannotBeDrawn)
{
    PaintPage page;
    page.OwnStrokes.push_back(strokeOf(PaintTool::FillRect, {{10, 10}, {20, 20}}, 2));
    page.OwnStrokes.push_back(strokeOf(PaintTool::FillCircle, {{50, 50}, {70, 70}}, 1));
    page.OwnVisible = 1; // the circle was undone
    page.PeerStrokes.push_back(strokeOf(PaintTool::Circle, {{100, 100}}, 0)); // one corner only
    // Undo is a command and not a shape, so a stroke that names it is skipped, and the strokes
    // after it are still drawn.
    page.PeerStrokes.push_back(strokeOf(PaintTool::Undo, {{200, 200}, {210, 210}}));
    page.PeerStrokes.push_back(strokeOf(PaintTool::Rect, {{300, 300}, {320, 320}}, 3));
    // A count above the three strokes in the list must draw them all without reading past the end.
    // Further down, -1 must draw none.
    page.PeerVisible = 7;
    const QImage img = RenderPaintPage(page, QImage());
    EXPECT_EQ(at(img, 15, 15), qRgb(0, 0, 255));
    EXPECT_EQ(at(img, 60, 60), qRgb(255, 255, 255));
    EXPECT_EQ(at(img, 205, 205), qRgb(255, 255, 255));
    // x 300 lies on the left edge of the rectangle, while (310, 310) is its middle.
    EXPECT_EQ(at(img, 300, 310), qRgb(255, 255, 0));
    EXPECT_EQ(at(img, 310, 310), qRgb(255, 255, 255)); // outline only
    page.PeerVisible = -1;
    EXPECT_EQ(at(RenderPaintPage(page, QImage()), 300, 310), qRgb(255, 255, 255));
}

TEST(PaintRenderer, PageImagesOfEveryDepthConvert)
{
    PackedDib grey = *CreateDib(3, 2, 8);
    // The pixels follow a 40-byte header and a palette of 256 entries of 4 bytes. Rows are stored
    // bottom up, so the first pixel byte belongs to y 1.
    grey.bytes[40 + 1024] = 0x40; // bottom row, first pixel
    const QImage g = DibToQImage(grey);
    ASSERT_FALSE(g.isNull());
    EXPECT_EQ(at(g, 0, 1), qRgb(0x40, 0x40, 0x40));
    PackedDib colour = *CreateDib(2, 2, 24);
    // Two pixels take 6 bytes, and rows are padded to a multiple of 4, so the second row starts 8
    // bytes in. The blue byte comes first in a pixel.
    colour.bytes[40 + 8] = 0xFF; // top row (stored second), first pixel blue
    EXPECT_EQ(at(DibToQImage(colour), 0, 0), qRgb(0, 0, 255));
    // An empty bitmap gives a null image, which the caller can test for.
    EXPECT_TRUE(DibToQImage(PackedDib{}).isNull());
}

TEST(PenWidthStatic, RowsAndToolsDecideTheWidth)
{
    // The height is divided into five rows: 72 / 5 is 14, so y 69 is in row 4 and y 70 gives 5,
    // which is no row.
    EXPECT_EQ(CPenWidthStatic::widthRowAt(69, 72), 4);
    EXPECT_EQ(CPenWidthStatic::widthRowAt(70, 72), 5);
    EXPECT_EQ(CPenWidthStatic::widthRowAt(0, 3), 0); // rows of one pixel, no division by 0
    EXPECT_EQ(CPenWidthStatic::widthRowAt(4, 3), 4);
    EXPECT_TRUE(CPenWidthStatic::selectorActive(213));
    EXPECT_FALSE(CPenWidthStatic::selectorActive(212));
    EXPECT_FALSE(CPenWidthStatic::selectorActive(214));

    CPenWidthStatic w;
    w.resize(40, 72);
    QSignalSpy chosen(&w, &CPenWidthStatic::penWidthChosen);
    // 30 / 14 is row 2. selectedWidth() counts from 1, so it gives 3.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(10, 30)); // row 2
    EXPECT_EQ(w.selectedWidth(), 3);
    // Height 72 gives rows of 14: y 70 is below the fifth row.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(10, 70));
    EXPECT_EQ(w.selectedWidth(), 3);
    // With tool 212 the selector is inactive, so a click on row 0 changes nothing.
    w.SetTool(212);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(10, 5));
    EXPECT_EQ(w.selectedWidth(), 3);
    // All three clicks send the signal, also the two that change nothing. It carries the
    // zero-based row, 2, and not selectedWidth(), 3.
    ASSERT_EQ(chosen.count(), 3);
    for (const auto& args : chosen)
        EXPECT_EQ(args.at(0).toInt(), 2);
}

TEST(PaintToolBar, ToolsAreExclusiveAndUndoButtonsStartDisabled)
{
    CPaintToolBarCtrl bar;
    QSignalSpy commands(&bar, &CPaintToolBarCtrl::toolCommand);
    // Tool 205 is the one selected at the start.
    EXPECT_TRUE(bar.button(205)->isChecked());
    for (int c : {215, 216, 217, 218})
        EXPECT_FALSE(bar.button(c)->isEnabled()) << c;
    bar.button(212)->click();
    EXPECT_TRUE(bar.button(212)->isChecked());
    EXPECT_FALSE(bar.button(205)->isChecked());
    EXPECT_EQ(bar.widthSelector()->tool(), 212);
    // click() does nothing on a disabled button, so undo has to be enabled before it can send its
    // command.
    bar.enableButton(215, true);
    bar.button(215)->click();
    EXPECT_EQ(bar.widthSelector()->tool(), 212); // undo keeps the tool
    // One command for tool 212 and one for undo; enabling a button sends none.
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands.at(1).at(0).toInt(), 215);
    EXPECT_EQ(bar.button(209)->toolTip(), QStringLiteral("Line"));
    EXPECT_EQ(bar.button(218)->toolTip(), QStringLiteral("AllRedo"));
    EXPECT_EQ(bar.colorBox()->toolTip(), QStringLiteral("Color Box"));
    // Position 3 is Line, position 5 Hline.
    EXPECT_EQ(bar.button(209)->geometry().topLeft(), QPoint(CPaintToolBarCtrl::kButtonWidth, 26));
    EXPECT_EQ(bar.button(208)->geometry().topLeft(), QPoint(CPaintToolBarCtrl::kButtonWidth, 52));
}

TEST(ColorMenu, TheMarkFollowsTheLastColourChosen)
{
    CPaintToolBarCtrl bar;
    QSignalSpy colours(&bar, &CPaintToolBarCtrl::colourCommand);
    CColorMenu* menu = bar.colorMenu();
    EXPECT_EQ(menu->currentId(), 11805);
    // Command ids follow the order of the menu: the first entry is 11805, so index 3 sends 11808.
    menu->actions().at(3)->trigger();
    ASSERT_EQ(colours.count(), 1);
    EXPECT_EQ(colours.at(0).at(0).toInt(), 11808);
    EXPECT_EQ(menu->currentId(), 11808);
    EXPECT_TRUE(menu->actions().at(3)->isChecked());
    EXPECT_FALSE(menu->actions().at(0)->isChecked());
}

TEST(PaintStatic, MouseStrokesReachTheModelAndTheActionSignal)
{
    CPaintStatic canvas(fs::temp_directory_path() / "norvelo_no_pages_here");
    canvas.resize(500, 400);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QSignalSpy actions(&canvas, &CPaintStatic::sendBoardAction);
    QSignalSpy buttons(&canvas, &CPaintStatic::enableBoardButton);
    canvas.OnToolCommand(209);
    // With the view scrolled by 30, a press at x 10 lands on page x 40. Strokes are stored in page
    // coordinates, so (10, 10) to (60, 70) becomes (40, 10) to (90, 70).
    canvas.horizontalScrollBar()->setValue(30);
    QWidget* view = canvas.viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(view, QPoint(60, 70));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 70));
    const PaintPage& page = canvas.board().currentPage();
    ASSERT_EQ(page.OwnCount(), 1);
    EXPECT_EQ(page.OwnStrokes[0].Points, (std::vector<PaintPoint>{{40, 10}, {90, 70}}));
    ASSERT_EQ(actions.count(), 1);
    EXPECT_EQ(actions.at(0).at(0).toInt(), kActionStroke);
    EXPECT_FALSE(buttons.isEmpty());
    // The drawn line shows in the window, in red.
    const QImage shot = view->grab().toImage();
    // (35, 40) is the middle of the drag in window coordinates, so painting has to take the scroll
    // offset off again.
    EXPECT_EQ(at(shot, 35, 40), qRgb(255, 0, 0));
}

TEST(PaintStatic, ScrollingStepsAndStopsAtTheEnd)
{
    CPaintStatic canvas(fs::temp_directory_path() / "norvelo_no_pages_here");
    canvas.resize(520, 520);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    QScrollBar* bar = canvas.verticalScrollBar();
    // The page is always 1600 high, and the range ends where its last row reaches the bottom of
    // the viewport.
    EXPECT_EQ(bar->maximum(), 1600 - canvas.viewport()->height());
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), CPaintStatic::kPageStep);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), CPaintStatic::kPageStep + CPaintStatic::kLineStep);
    // From the very end another page step must not move the value.
    bar->setValue(bar->maximum());
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(WhiteboardPanel, ToolBarDrivesTheCanvasAndTheCanvasTheUndoButtons)
{
    FakeBoardLink link;
    WhiteboardPanel panel(
        link, WhiteboardFolders::In(fs::temp_directory_path() / "norvelo_no_pages_here"));
    int clearEnabled = 0;
    panel.setEnableClear([&] { ++clearEnabled; });
    QWidget page;
    // The panel's widgets are borrowed by a plain page so that they can be shown. They have to be
    // handed back before the page is destroyed.
    panel.toolBar()->setParent(&page);
    panel.canvas()->setParent(&page);
    panel.canvas()->setGeometry(60, 0, 400, 300);
    page.resize(460, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    panel.toolBar()->button(211)->click();
    panel.toolBar()->colorMenu()->actions().at(2)->trigger();
    panel.toolBar()->widthSelector()->resize(40, 72);
    // The selector is 72 high, so y 45 is row 3 (45 / 14). The stroke's Width below is this
    // zero-based row.
    QTest::mouseClick(panel.toolBar()->widthSelector(), Qt::LeftButton, {}, QPoint(10, 45));
    QWidget* view = panel.canvas()->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(view, QPoint(50, 40));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, 40));
    const PaintStroke& s = panel.canvas()->board().currentPage().OwnStrokes.at(0);
    EXPECT_EQ(s.Tool, 211);
    EXPECT_EQ(s.Colour, 2);
    EXPECT_EQ(s.Width, 3);
    EXPECT_TRUE(panel.toolBar()->button(215)->isEnabled());
    EXPECT_FALSE(panel.toolBar()->button(216)->isEnabled());
    // The whole drag gives a single action, and its first byte is the stroke kind, 1.
    ASSERT_EQ(link.queued.size(), 1u);
    EXPECT_EQ(link.queued[0][0], 1);
    EXPECT_EQ(clearEnabled, 1);

    // Undoing the only stroke leaves nothing to undo and one stroke to redo, so the two buttons
    // swap. The partner is told by a second action.
    panel.toolBar()->button(215)->click();
    EXPECT_FALSE(panel.toolBar()->button(215)->isEnabled());
    EXPECT_TRUE(panel.toolBar()->button(216)->isEnabled());
    EXPECT_EQ(link.queued.size(), 2u);

    // Clear also drops the undone stroke, so redo goes off with it. The last action is of kind 2.
    panel.clearBoard();
    EXPECT_EQ(panel.canvas()->board().currentPage().OwnCount(), 0);
    EXPECT_EQ(link.queued.back()[0], 2);
    EXPECT_FALSE(panel.toolBar()->button(216)->isEnabled());
    // page is declared after panel and so is destroyed first. As the parent it would delete the
    // tool bar and the canvas while the panel still exists.
    panel.toolBar()->setParent(nullptr);
    panel.canvas()->setParent(nullptr);
}

TEST(WhiteboardPanel, OpeningADocumentShowsItsPagesAndClearDeletesTheirImages)
{
    const fs::path root = fs::temp_directory_path() / "norvelo_panel_documents";
    // The path is fixed, so files left by an interrupted run are removed first.
    fs::remove_all(root);
    const WhiteboardFolders folders = WhiteboardFolders::In(root);
    fs::create_directories(folders.pageImages);
    // The pages are 40, 41 and 42 wide, so the width tells which image is shown.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(
            CDibImage::SaveJpegFile(*CreateDib(40 + i, 30, 24), 85, PageImagePath(folders, i)), 1);
    const auto doc = WriteWhiteboardDocument(folders, 3, u"Three");
    ASSERT_TRUE(doc);

    FakeBoardLink link;
    WhiteboardPanel panel(link, folders);
    // A missing file gives a false result and leaves the panel usable; a successful call returns
    // the number of pages.
    EXPECT_FALSE(panel.openDocument(root / "missing.mwf"));
    ASSERT_EQ(panel.openDocument(doc->path), 3);
    EXPECT_EQ(panel.tabPageCount(), 3);
    EXPECT_EQ(panel.sync().DocPageCount, 3u);
    // This is a reference to the live board, so the later checks see the effect of showPage() and
    // clearBoard().
    const PaintBoard& board = panel.canvas()->board();
    EXPECT_EQ(board.PageCount(), 3);
    EXPECT_EQ(board.currentPage().Width, 40);
    panel.showPage(2);
    EXPECT_EQ(board.CurrentPage, 2);
    EXPECT_EQ(board.currentPage().Width, 42);

    panel.clearBoard();
    // The board falls back to one blank page, which belongs to no document, so the count of tab
    // pages is 0.
    EXPECT_EQ(board.PageCount(), 1);
    EXPECT_EQ(panel.tabPageCount(), 0);
    EXPECT_EQ(panel.sync().DocPageCount, 3u); // Clear leaves it
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(fs::exists(PageImagePath(folders, i))) << i;
    // Clear deletes the unpacked page images only. The document file stays and can be opened
    // again.
    EXPECT_TRUE(fs::exists(doc->path));
    fs::remove_all(root);
}

} // namespace

} // namespace norvelo::test
