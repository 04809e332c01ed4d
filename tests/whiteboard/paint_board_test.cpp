// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/paint_board.h"

#include <gtest/gtest.h>

#include <map>

#include "board_fakes.h"

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using P = PaintPoint;

// Plays mouse and tool input into a PaintBoard and checks the strokes it stores and the events it
// raises. A stroke runs from a tool command through button down and moves to button up, and
// stroke() plays that whole order with a single move. Each page keeps the user's strokes apart
// from the peer's, and undo moves a visible count instead of deleting strokes at once. The board
// reports to events while it runs, so events is declared before it. The folder given to the
// fixture's board is not created here; the test that needs page images makes its own folder and
// board.
class PaintBoardTest : public ::testing::Test {
protected:
    RecordingBoardEvents events;
    PaintBoard board{events, fs::temp_directory_path() / "norvelo_no_pages_here"};

    void stroke(int tool, ClientPoint from, ClientPoint to, ClientPoint scroll = {})
    {
        board.OnToolCommand(tool);
        board.ButtonDown(from, scroll);
        board.MouseMove(to, scroll, true);
        board.ButtonUp(to, scroll);
    }
    const PaintPage& page() const { return board.currentPage(); }
    std::vector<P> points(int i) const { return page().OwnStrokes[std::size_t(i)].Points; }
};

TEST_F(PaintBoardTest, ARecordedSessionBuildsTheExpectedStrokes)
{
    // Brush scrolled by (5, 100): points in canvas coordinates, one per distinct position.
    board.SetColourIndex(2);
    board.SetPenWidth(3);
    board.OnToolCommand(205);
    board.ButtonDown({10, 10}, {5, 100});
    board.MouseMove({12, 11}, {5, 100}, true);
    board.MouseMove({12, 11}, {5, 100}, true);  // same position
    // With the flag false the move adds no point, so (25, 120) is absent from the expected list.
    board.MouseMove({20, 20}, {5, 100}, false); // Shift held
    board.MouseMove({14, 13}, {5, 100}, true);
    // The release is at the position of the last move and adds no fourth point.
    board.ButtonUp({14, 13}, {5, 100});
    // Hline keeps the start y, Vline the start x, the shapes take both corners.
    stroke(208, {30, 40}, {90, 77});
    stroke(210, {30, 40}, {90, 77});
    stroke(211, {1, 2}, {3, 4});
    stroke(214, {9, 9}, {5, 5});

    ASSERT_EQ(page().OwnCount(), 5);
    EXPECT_EQ(page().OwnVisible, 5);
    const PaintStroke& brush = page().OwnStrokes[0];
    EXPECT_EQ(brush.Tool, 205);
    EXPECT_EQ(brush.Colour, 2);
    EXPECT_EQ(brush.Width, 3);
    EXPECT_EQ(brush.Own, 1);
    EXPECT_EQ(brush.Points, (std::vector<P>{{15, 110}, {17, 111}, {19, 113}}));
    EXPECT_EQ(points(1), (std::vector<P>{{30, 40}, {90, 40}}));
    EXPECT_EQ(points(2), (std::vector<P>{{30, 40}, {30, 77}}));
    EXPECT_EQ(points(3), (std::vector<P>{{1, 2}, {3, 4}}));
    EXPECT_EQ(points(4), (std::vector<P>{{9, 9}, {5, 5}}));
    // Exactly one action per finished stroke and no others: neither choosing a tool nor moving the
    // mouse asks for anything to be sent.
    EXPECT_EQ(events.actions, (std::vector<int>(5, kActionStroke)));
    EXPECT_TRUE(events.enabled[215]);
    EXPECT_FALSE(events.enabled[216]);
    EXPECT_FALSE(board.StrokeInProgress());
}

TEST_F(PaintBoardTest, UndoMovesTheVisibleCountAndSetsTheButtons)
{
    for (int i = 0; i < 3; ++i)
        stroke(209, {i, i}, {i + 5, i + 5});
    // Command 215 takes back one stroke, 216 restores one, 217 takes back all and 218 restores
    // all. The visible count goes from 3 to 1, 0, 0, 3, 0 and then 2.
    board.OnToolCommand(215);
    board.OnToolCommand(215);
    EXPECT_EQ(page().OwnVisible, 1);
    EXPECT_TRUE(events.enabled[216]);
    EXPECT_TRUE(events.enabled[215]);
    board.OnToolCommand(215);
    EXPECT_FALSE(events.enabled[215]);
    EXPECT_FALSE(events.enabled[217]);
    board.OnToolCommand(215); // stays at 0
    EXPECT_EQ(page().OwnVisible, 0);
    board.OnToolCommand(218);
    EXPECT_EQ(page().OwnVisible, 3);
    EXPECT_FALSE(events.enabled[218]);
    board.OnToolCommand(217);
    board.OnToolCommand(216);
    board.OnToolCommand(216);
    EXPECT_EQ(page().OwnVisible, 2);
    // Drawing after an undo loses the undone strokes, and Redo goes off; the tool stays.
    EXPECT_EQ(board.Tool, 209);
    // Two of the three strokes are visible, so the hidden third is dropped and the new one takes
    // index 2. The count is 3 again, but with a different last stroke.
    stroke(206, {50, 50}, {60, 60});
    EXPECT_EQ(page().OwnCount(), 3);
    EXPECT_EQ(page().OwnVisible, 3);
    EXPECT_EQ(page().OwnStrokes[2].Tool, 206);
    EXPECT_FALSE(events.enabled[216]);
    // Each undo command asked for the count to be sent.
    EXPECT_EQ(std::count(events.actions.begin(), events.actions.end(), kActionVisibleCount), 8);
}

TEST_F(PaintBoardTest, WaveRunsAlongTheStartLineTowardsTheMouse)
{
    // At width 1 the steps are 3 wide with offsets 0, 2, 3, 2. The start point comes twice, and
    // the wave stops at 109 because the next step would land on the end position 112, which is
    // left out.
    EXPECT_EQ(PaintBoard::MakeWave({100, 50}, 112, 1),
              (std::vector<ClientPoint>{{100, 50}, {100, 50}, {103, 52}, {106, 53}, {109, 52}}));
    // Dragged to the left at width 2: steps of 6, offsets 0, 3, 5, 3.
    EXPECT_EQ(PaintBoard::MakeWave({100, 50}, 85, 2),
              (std::vector<ClientPoint>{{100, 50}, {100, 50}, {94, 53}, {88, 55}}));
    EXPECT_EQ(PaintBoard::MakeWave({0, 0}, 30, 5)[2], (ClientPoint{15, 4}));

    // Pen width index 0 draws the wave that MakeWave gives for width 1.
    board.SetPenWidth(0);
    board.OnToolCommand(207);
    board.ButtonDown({100, 50}, {0, 0});
    // Only the x of the mouse counts: the y of 400 does not bend the wave away from the start
    // line.
    board.MouseMove({112, 400}, {0, 0}, true);
    EXPECT_EQ(board.WavePoints.size(), 5u);
    // The down point was stored at scroll 0 and stays at 100, while the wave points move by 10 and
    // begin at 110.
    board.ButtonUp({112, 400}, {10, 0});
    // The down point, then the wave points at the scroll of the release.
    EXPECT_EQ(points(0),
              (std::vector<P>{{100, 50}, {110, 50}, {110, 50}, {113, 52}, {116, 53}, {119, 52}}));
    EXPECT_TRUE(board.WavePoints.empty());
}

TEST_F(PaintBoardTest, AVeryLongStrokeIsSentInPartsThatFitAnAction)
{
    std::vector<std::size_t> sentLengths;
    // The length has to be read inside the callback, while the part just finished is still the
    // last stroke.
    events.onAction = [&](int kind) {
        if (kind == kActionStroke)
            sentLengths.push_back(board.SerializeLastStroke()->points.size());
    };
    board.OnToolCommand(206);
    board.ButtonDown({0, 0}, {0, 0});
    const int moves = 2 * static_cast<int>(PaintBoard::kMaxStrokePoints) + 10;
    // Consecutive positions always differ, so no move is dropped as a repeat.
    for (int i = 1; i <= moves; ++i)
        board.MouseMove({i % 1000, i / 1000}, {0, 0}, true);
    board.ButtonUp({0, 0}, {0, 0});
    ASSERT_EQ(sentLengths.size(), 3u);
    EXPECT_EQ(sentLengths[0], PaintBoard::kMaxStrokePoints);
    EXPECT_EQ(sentLengths[1], PaintBoard::kMaxStrokePoints);
    // Every part starts where the one before ended, and no point is lost.
    EXPECT_EQ(page().OwnStrokes[1].Points.front(), page().OwnStrokes[0].Points.back());
    // The extra 1 is the down point, and the 2 are the joints stored both at the end of one part
    // and the start of the next. That leaves 13 points for the third part.
    EXPECT_EQ(sentLengths[0] + sentLengths[1] + sentLengths[2], std::size_t(moves) + 1 + 2);
    EXPECT_EQ(page().OwnVisible, 3);
}

TEST_F(PaintBoardTest, PointsOutsideTheSixteenBitRangeAreClamped)
{
    stroke(209, {10, 10}, {40000, -40000}, {0, 0});
    // Cutting the value down to 16 bits instead would turn 40000 into -25536 and send the line to
    // the opposite side.
    EXPECT_EQ(points(0)[1], (P{32767, -32768}));
}

TEST_F(PaintBoardTest, AMissingPageImageStillShowsThatPage)
{
    board.OpenDocumentPages(3);
    EXPECT_EQ(board.PageCount(), 3);
    EXPECT_EQ(board.CurrentPage, 0);
    stroke(209, {1, 1}, {2, 2});
    // False does not mean that the page stayed the same: page 2 exists and is shown without an
    // image, whereas page 3 is out of range and leaves the current page alone.
    EXPECT_FALSE(board.LoadPageImage(2));
    EXPECT_EQ(board.CurrentPage, 2);
    stroke(209, {1, 1}, {2, 2});
    EXPECT_EQ(board.page(2).OwnCount(), 1);
    EXPECT_EQ(board.page(0).OwnCount(), 1);
    EXPECT_FALSE(board.LoadPageImage(3));
    EXPECT_EQ(board.CurrentPage, 2);
    // Opening zero pages still leaves one page to draw on, without the earlier strokes.
    board.OpenDocumentPages(0);
    EXPECT_EQ(board.PageCount(), 1);
    EXPECT_EQ(page().OwnCount(), 0);
}

TEST_F(PaintBoardTest, ThePageImageIsHeldByTheShownPageOnly)
{
    const fs::path dir = fs::temp_directory_path() / "norvelo_board_pages";
    fs::create_directories(dir);
    PackedDib wide = *CreateDib(1700, 10, 24);
    ASSERT_EQ(CDibImage::SaveJpegFile(wide, 85, dir / "Norvelo0.jpg"), 1);
    ASSERT_EQ(CDibImage::SaveJpegFile(*CreateDib(20, 30, 24), 85, dir / "Norvelo1.jpg"), 1);
    PaintBoard withPages(events, dir);
    withPages.OpenDocumentPages(2);
    // The width is limited to 1600 but the height stays 10; keeping the proportions would give
    // about 9.4.
    EXPECT_EQ(withPages.page(0).Width, 1600);
    EXPECT_EQ(withPages.page(0).Height, 10);
    EXPECT_TRUE(withPages.LoadPageImage(1));
    // Showing page 1 releases the image of page 0, so a document does not hold all its images in
    // memory.
    EXPECT_TRUE(withPages.page(0).Background.empty());
    EXPECT_EQ(withPages.page(1).Height, 30);
    fs::remove_all(dir);
}

TEST_F(PaintBoardTest, PeerStrokesFollowThePartnersUndoPosition)
{
    WhiteboardAction a{1, 0, 0, 206, 1, 4, {{1, 1}, {2, 2}}};
    EXPECT_TRUE(board.ApplyPeerStroke(a));
    EXPECT_TRUE(board.ApplyPeerStroke(a));
    // One of two peer strokes is now visible, so the next one replaces the hidden stroke and the
    // total stays at 2.
    board.SetPeerVisibleCount(0, 1);
    EXPECT_TRUE(board.ApplyPeerStroke(a));
    EXPECT_EQ(page().PeerStrokes.size(), 2u);
    EXPECT_EQ(page().DrawnPeerCount(), 2);
    EXPECT_EQ(page().PeerStrokes[0].Own, 0);
    // Counts from the partner may lie outside the list: 7 draws both strokes and -1 draws none.
    board.SetPeerVisibleCount(0, 7);
    EXPECT_EQ(page().DrawnPeerCount(), 2);
    board.SetPeerVisibleCount(0, -1);
    EXPECT_EQ(page().DrawnPeerCount(), 0);

    struct Bad {
        const char* name;
        WhiteboardAction action;
    };
    // Each entry breaks one rule. Tools 204 and 219 lie just beyond the two ends of the accepted
    // range, width 5 is one above the width accepted earlier, and page 1 is refused because the
    // only page is 0.
    const Bad bad[] = {{"tool 204", {1, 0, 0, 204, 0, 0, {{1, 1}}}},
                       {"tool 219", {1, 0, 0, 219, 0, 0, {{1, 1}}}},
                       {"colour 5", {1, 0, 0, 206, 5, 0, {{1, 1}}}},
                       {"width 5", {1, 0, 0, 206, 0, 5, {{1, 1}}}},
                       {"no points", {1, 0, 0, 206, 0, 0, {}}},
                       {"page 1 of 1", {1, 1, 0, 206, 0, 0, {{1, 1}}}}};
    for (const Bad& b : bad)
        EXPECT_FALSE(board.ApplyPeerStroke(b.action)) << b.name;
    // An undo command as a tool is kept, though never drawn.
    EXPECT_TRUE(board.ApplyPeerStroke({1, 0, 0, 215, 0, 0, {{1, 1}}}));
}

} // namespace

} // namespace norvelo::test
