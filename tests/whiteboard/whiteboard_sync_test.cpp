// SPDX-License-Identifier: GPL-3.0-or-later
#include "whiteboard/whiteboard_sync.h"

#include <gtest/gtest.h>

#include "board_fakes.h"

namespace norvelo::test {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One side of a call: its board, the sync and a link that hands actions to the other side.
struct Side {
    // The order of the members matters: the board is built over events, and the sync over the
    // board and the link, so each must exist before its user.
    RecordingBoardEvents events;
    FakeBoardLink link;
    PaintBoard board{events, fs::temp_directory_path() / "norvelo_no_pages_here"};
    int clearEnabled = 0;
    // The callback captures this, as do the lambdas in the constructors of Side and Call, so
    // neither type may be copied or moved once built.
    WhiteboardSync sync{board, link, [this] { ++clearEnabled; }};

    Side()
    {
        // Closes the loop: a change on the board raises an event, and the sync turns it into an
        // action for the link.
        events.onAction = [this](int kind) { sync.OnSendBoardAction(kind); };
    }
    // Selects the line tool and runs one full drag. The stroke is finished, and its action raised,
    // by the release.
    void line(ClientPoint from, ClientPoint to)
    {
        board.OnToolCommand(209);
        board.ButtonDown(from, {});
        board.MouseMove(to, {}, true);
        board.ButtonUp(to, {});
    }
};

// Two sides whose links feed each other's sync directly, so a test can read the partner's board
// right after drawing, with no waiting.
struct Call {
    Side alice;
    Side bob;
    Call()
    {
        alice.link.deliver = [this](std::span<const std::uint8_t> b) {
            bob.sync.OnBoardActionArrived(b);
        };
        bob.link.deliver = [this](std::span<const std::uint8_t> b) {
            alice.sync.OnBoardActionArrived(b);
        };
    }
};

TEST(WhiteboardSync, ThePartnersListFollowsStrokesAndUndo)
{
    // Two lines, an undo, then a third line. The undo hides the second line and the third takes
    // its place, so four actions leave two strokes, not three.
    Call call;
    call.alice.line({1, 1}, {5, 5});
    call.alice.line({2, 2}, {6, 6});
    call.alice.board.OnToolCommand(215);
    call.alice.line({3, 3}, {7, 7});
    // Kinds 1, 1, 0 with count 1, then 1.
    ASSERT_EQ(call.alice.link.queued.size(), 4u);
    // The numbers are stored low byte first: kind 0 at offset 0, page 0 at offset 4 and visible
    // count 1 at offset 8.
    EXPECT_EQ(call.alice.link.queued[2], (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
    const PaintPage& seen = call.bob.board.page(0);
    ASSERT_EQ(seen.PeerStrokes.size(), 2u);
    EXPECT_EQ(seen.DrawnPeerCount(), 2);
    // Index 1 is the third line drawn, on both sides. It must replace the undone stroke on the
    // partner's side as well, or later counts would show the wrong strokes.
    EXPECT_EQ(seen.PeerStrokes[1].Points, call.alice.board.page(0).OwnStrokes[1].Points);
    EXPECT_EQ(seen.OwnCount(), 0);
    EXPECT_GE(call.bob.clearEnabled, 2);

    // Redo and undo-all travel as counts; the undone stroke stays, hidden.
    call.alice.board.OnToolCommand(217);
    EXPECT_EQ(seen.DrawnPeerCount(), 0);
    EXPECT_EQ(seen.PeerStrokes.size(), 2u);
    // Only the count 2 travels; the strokes reappear because the partner kept their points.
    call.alice.board.OnToolCommand(218);
    EXPECT_EQ(seen.DrawnPeerCount(), 2);
}

TEST(WhiteboardSync, ClearRemovesOnlyThatSidesStrokesOnEveryPage)
{
    Call call;
    // Both sides need the document's page count and the pages themselves, or the partner's strokes
    // on page 1 would be refused.
    for (Side* side : {&call.alice, &call.bob}) {
        side->sync.DocPageCount = 2;
        side->board.OpenDocumentPages(2);
    }
    // Bob's own stroke on page 0 is there to survive Alice's clear.
    call.bob.line({1, 1}, {2, 2});
    call.alice.line({1, 1}, {2, 2});
    call.alice.board.LoadPageImage(1);
    call.alice.line({1, 1}, {2, 2});
    ASSERT_EQ(call.bob.board.page(1).PeerStrokes.size(), 1u);
    // The count is taken before the pages are deleted. Afterwards the board has one page, and the
    // clear for page 1 would not be sent.
    const int pages = call.alice.board.PageCount();
    call.alice.board.DeleteAllPages();
    call.alice.board.AddFirstPage();
    call.alice.sync.SendClear(pages);
    // One clear action of kind 2 goes out for each old page, page 0 first and then page 1.
    EXPECT_EQ(call.alice.link.queued[call.alice.link.queued.size() - 2],
              (Bytes{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(call.alice.link.queued.back(), (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(call.bob.board.page(0).PeerStrokes.empty());
    EXPECT_TRUE(call.bob.board.page(1).PeerStrokes.empty());
    EXPECT_EQ(call.bob.board.page(0).OwnCount(), 1);
}

TEST(WhiteboardSync, OutsideACallNothingIsSentButClearIsEnabled)
{
    Side side;
    side.link.talking = false;
    side.line({1, 1}, {2, 2});
    side.board.OnToolCommand(215);
    EXPECT_TRUE(side.link.queued.empty());
    // The stroke and the undo each enable Clear once, although neither is sent.
    EXPECT_EQ(side.clearEnabled, 2);
    side.link.talking = true;
    // The visible count is now 0 and is still sent, since a partner has to learn that everything
    // was undone.
    side.sync.OnSendBoardAction(kActionVisibleCount);
    EXPECT_EQ(side.link.queued.size(), 1u);
    // Nothing visible: no stroke action.
    side.sync.OnSendBoardAction(kActionStroke);
    EXPECT_EQ(side.link.queued.size(), 1u);
}

TEST(WhiteboardSync, ReceivedActionsMustNameAShownPageWhileTalking)
{
    // Offset 4 holds the page, and the last four bytes hold one point, (5, 6). The copies below
    // differ only in the page byte.
    const Bytes stroke0{1, 0, 0, 0, 0, 0, 0, 0, 206, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 6, 0};
    Bytes stroke1 = stroke0;
    stroke1[4] = 1;
    Bytes stroke3 = stroke0;
    stroke3[4] = 3;

    Side side;
    // The board has two pages, but DocPageCount is not set, so the second page alone does not make
    // page 1 a valid target.
    side.board.OpenDocumentPages(2);
    // No document: page 0 only.
    side.sync.OnBoardActionArrived(stroke1);
    side.sync.OnBoardActionArrived(stroke0);
    EXPECT_EQ(side.board.page(1).PeerStrokes.size(), 0u);
    EXPECT_EQ(side.board.page(0).PeerStrokes.size(), 1u);
    // A five-page document was open, the board now has two pages.
    side.sync.DocPageCount = 5;
    side.sync.OnBoardActionArrived(stroke1);
    side.sync.OnBoardActionArrived(stroke3);
    EXPECT_EQ(side.board.page(1).PeerStrokes.size(), 1u);
    // The call ended while the action waited.
    side.link.talking = false;
    // The same bytes were accepted above; the call state is checked on arrival, not when the
    // action was sent.
    side.sync.OnBoardActionArrived(stroke0);
    EXPECT_EQ(side.board.page(0).PeerStrokes.size(), 1u);
    // Too short.
    side.link.talking = true;
    // 21 of the 22 bytes cut the last point short, and the whole action is dropped, not only that
    // point.
    side.sync.OnBoardActionArrived(std::span(stroke0).first(21));
    EXPECT_EQ(side.board.page(0).PeerStrokes.size(), 1u);
}

} // namespace

} // namespace norvelo::test
