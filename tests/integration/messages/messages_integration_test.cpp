// SPDX-License-Identifier: GPL-3.0-or-later
// Two engines with their threads running, talking over loopback UDP through a relay that
// loses, duplicates and reorders datagrams with a fixed seed. Their friend links are put up by
// hand: each sees the other on the LAN at the relay's address.
#include "engine/engine.h"
#include "engine/reliable_messages.h"
#include "engine/user_id.h"
#include "fakes/lossy_relay.h"
#include "fakes/recording_ui_sink.h"
#include "platform/poll_reactor.h"
#include "platform/udp_socket.h"
#include "protocol/wire.h"
#include "support/loopback_party.h"
#include "support/wait.h"
#include "whiteboard/board_link.h"
#include "whiteboard/whiteboard_sync.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <poll.h>
#include <random>
#include <thread>
#include <vector>

namespace norvelo::test {

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;

// Each party keeps what reached its interface thread.
struct Party : LoopbackParty<RecordingUiSink> {
    using LoopbackParty::LoopbackParty;
    // Drops the first `skip` bytes of each payload and keeps the rest in arrival order. Each
    // payload must hold at least `skip` bytes, or the start iterator would pass the end.
    std::vector<Bytes> arrived(UiMsg msg, std::size_t skip) const
    {
        std::vector<Bytes> out;
        for (const auto& m : ui.of(msg))
            out.emplace_back(m.payload.begin() + static_cast<std::ptrdiff_t>(skip),
                             m.payload.end());
        return out;
    }
};

// Byte i is seed * 31 + i * 7 + i / 256, cut to eight bits. Without the last term the pattern
// would repeat every 256 bytes, and swapped blocks could go unnoticed: with seed 1, byte 0 is 31
// and byte 256 is 32.
Bytes patterned(std::size_t length, std::uint8_t seed)
{
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i)
        b[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + (i >> 8));
    return b;
}

class MessagesIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(alice.started && bob.started);
        // Each party is given the relay's address as its friend's, so neither sends straight to
        // the other. The links and the relay are in place before the engine threads start and can
        // send anything.
        alice.befriend(bob, relay.addressFacingA());
        bob.befriend(alice, relay.addressFacingB());
        relay.start(alice.at, bob.at);
        alice.engine->StartEngineThreads();
        bob.engine->StartEngineThreads();
    }

    Party alice{"127.0.0.11", "alice", 1001};
    Party bob{"127.0.0.12", "bob", 1002};
    LossyRelay relay{424242, 0.10, 0.05, 40};
};

TEST_F(MessagesIntegrationTest, TextOfEverySizeCrossesALossyPathWholeInOrderAndOnce)
{
    // The first 32 bytes hold the sender's id, which is checked separately at the end, so only the
    // text is compared.
    const auto texts = [](const Party& p) { return p.arrived(UiMsg::WM_TEXT_MESSAGE_ARRIVED, 32); };
    // The first message teaches each receiver where the other's ids stand.
    std::vector<Bytes> toBob{patterned(5, 1)}, toAlice{patterned(5, 2)};
    ASSERT_EQ(alice.messages->QueueTextMessage(u"alice", u"bob", toBob[0]), 1);
    ASSERT_EQ(bob.messages->QueueTextMessage(u"bob", u"alice", toAlice[0]), 1);
    ASSERT_TRUE(waitUntil([&] { return texts(bob).size() == 1 && texts(alice).size() == 1; }, 30s));

    // The seed runs on through both lists, so texts of equal length still differ: the two one-byte
    // texts for Bob are 93 (seed 3) and 217 (seed 7), and swapping them would show.
    std::uint8_t seed = 3;
    for (const std::size_t length : {1, 512, 513, 65535, 1})
        toBob.push_back(patterned(length, seed++));
    for (const std::size_t length : {65535, 513, 512, 1})
        toAlice.push_back(patterned(length, seed++));
    // Index 0 has already gone out above. The rest are queued without waiting for one another, so
    // order has to be kept among waiting messages.
    for (std::size_t i = 1; i < toBob.size(); ++i)
        ASSERT_EQ(alice.messages->QueueTextMessage(u"alice", u"bob", toBob[i]), 1);
    for (std::size_t i = 1; i < toAlice.size(); ++i)
        ASSERT_EQ(bob.messages->QueueTextMessage(u"bob", u"alice", toAlice[i]), 1);

    // With >= a surplus message still ends the wait, and the comparison below then reports it
    // instead of a timeout.
    ASSERT_TRUE(waitUntil(
        [&] { return texts(bob).size() >= toBob.size() && texts(alice).size() >= toAlice.size(); },
        200s));
    // Nothing further arrives once both senders are done with their messages.
    EXPECT_TRUE(waitUntil(
        [&] { return !alice.messages->textSenderHasWork() && !bob.messages->textSenderHasWork(); },
        30s));
    // Comparing whole lists checks number, order and content at once. It comes after the senders
    // have finished, so that repeats caused by late resends are counted too.
    EXPECT_EQ(texts(bob), toBob);
    EXPECT_EQ(texts(alice), toAlice);
    const auto payload = bob.ui.of(UiMsg::WM_TEXT_MESSAGE_ARRIVED)[0].payload;
    EXPECT_EQ(wire::fieldWide(std::span(payload).first(32)), u"alice");
}

TEST_F(MessagesIntegrationTest, WhiteboardActionsReachThePartnerInOrder)
{
    alice.talkTo(bob);
    bob.talkTo(alice);
    // Actions 0, 3, 6 and 9 are 513 bytes long, the others 21 to 31, so short actions queue right
    // behind long ones and could overtake them if order were not kept.
    std::vector<Bytes> actions;
    for (std::uint8_t i = 0; i < 12; ++i)
        actions.push_back(patterned(i % 3 == 0 ? 513 : 20 + i, i));
    ASSERT_EQ(alice.messages->QueueSyncMessage(alice.userId, bob.userId, actions[0]), 1);
    ASSERT_TRUE(
        waitUntil([&] { return bob.arrived(UiMsg::WM_BOARD_ACTION_ARRIVED, 0).size() == 1; }, 30s));
    for (std::size_t i = 1; i < actions.size(); ++i)
        ASSERT_EQ(alice.messages->QueueSyncMessage(alice.userId, bob.userId, actions[i]), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return bob.arrived(UiMsg::WM_BOARD_ACTION_ARRIVED, 0).size() >= actions.size(); },
        120s));
    EXPECT_TRUE(waitUntil([&] { return !alice.messages->syncSenderHasWork(); }, 30s));
    EXPECT_EQ(bob.arrived(UiMsg::WM_BOARD_ACTION_ARRIVED, 0), actions);
}

// A whiteboard on the test thread, which stands in for the interface thread.
struct Board final : PaintBoardEvents {
    explicit Board(Engine& engine)
        : link(engine)
    {}
    void EnableBoardButton(bool, PaintTool) override {}
    // The board calls this for its own actions; `sync` turns them into messages and sends them
    // through `link` to the engine.
    void SendBoardAction(int kind) override { sync.OnSendBoardAction(kind); }
    void Repaint() override {}
    // Presses at the first point, moves through every point, the first included, and releases at
    // the last. The path must not be empty.
    void draw(int tool, std::vector<ClientPoint> path)
    {
        board.OnToolCommand(tool);
        board.ButtonDown(path.front(), {});
        for (const ClientPoint& p : path)
            board.MouseMove(p, {}, true);
        board.ButtonUp(path.back(), {});
    }

    // The order of these members matters: `sync` refers to both `board` and `link`, so it is built
    // last and destroyed first.
    EngineBoardLink link;
    PaintBoard board{*this, std::filesystem::temp_directory_path() / "norvelo_no_pages_here"};
    WhiteboardSync sync{board, link, nullptr};
};

TEST_F(MessagesIntegrationTest, StrokesUndoRedoAndClearReachThePartnersBoardInOrder)
{
    alice.talkTo(bob);
    bob.talkTo(alice);
    Board aliceBoard(*alice.engine);
    Board bobBoard(*bob.engine);
    // x starts again at 0 every 300 points while y grows by one every three: point 299 is (299,
    // 99) and point 300 is (0, 100).
    std::vector<ClientPoint> scribble;
    for (int i = 0; i < 700; ++i)
        scribble.push_back({i % 300, i / 3});
    aliceBoard.draw(209, {{1, 1}, {50, 60}});
    // As for text, the first message tells the receiver where the sender's ids stand.
    ASSERT_TRUE(
        waitUntil([&] { return bob.ui.of(UiMsg::WM_BOARD_ACTION_ARRIVED).size() == 1; }, 30s));
    aliceBoard.draw(206, scribble); // several pieces on the wire
    aliceBoard.board.OnToolCommand(215);
    aliceBoard.draw(213, {{5, 5}, {80, 90}});
    aliceBoard.board.OnToolCommand(215);
    aliceBoard.board.OnToolCommand(216);
    aliceBoard.draw(205, {{7, 7}, {8, 9}, {10, 12}});
    aliceBoard.board.OnToolCommand(217);
    aliceBoard.board.OnToolCommand(218);
    aliceBoard.board.OnToolCommand(215);
    // Four strokes and six tool commands, one message each; the long scribble counts once, however
    // many pieces carry it.
    const std::size_t sent = 10;

    ASSERT_TRUE(
        waitUntil([&] { return bob.ui.of(UiMsg::WM_BOARD_ACTION_ARRIVED).size() >= sent; }, 120s));
    // Bob's board has seen nothing so far. All his messages are applied here in arrival order, on
    // the test thread that owns the board.
    for (const Bytes& action : bob.arrived(UiMsg::WM_BOARD_ACTION_ARRIVED, 0))
        bobBoard.sync.OnBoardActionArrived(action);
    const PaintPage& mine = aliceBoard.board.page(0);
    const PaintPage& seen = bobBoard.board.page(0);
    // Fatal on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(seen.PeerStrokes.size(), mine.OwnStrokes.size());
    for (std::size_t i = 0; i < mine.OwnStrokes.size(); ++i) {
        EXPECT_EQ(seen.PeerStrokes[i].Tool, mine.OwnStrokes[i].Tool) << i;
        EXPECT_EQ(seen.PeerStrokes[i].Points, mine.OwnStrokes[i].Points) << i;
    }
    // Visible strokes are counted apart from stored ones: two show here, while OwnCount() is still
    // 3 at the end. Bob's board must therefore follow the undo state as well as the strokes.
    EXPECT_EQ(mine.OwnVisible, 2);
    EXPECT_EQ(seen.DrawnPeerCount(), 2);

    // Bob clears his board: Alice's copy of his strokes goes, her own stay.
    bobBoard.draw(209, {{3, 3}, {4, 4}});
    ASSERT_TRUE(
        waitUntil([&] { return alice.ui.of(UiMsg::WM_BOARD_ACTION_ARRIVED).size() == 1; }, 30s));
    bobBoard.board.DeleteAllPages();
    bobBoard.board.AddFirstPage();
    bobBoard.sync.SendClear(1);
    ASSERT_TRUE(
        waitUntil([&] { return alice.ui.of(UiMsg::WM_BOARD_ACTION_ARRIVED).size() >= 2; }, 120s));
    // Applies Bob's stroke first and then his clear. In the reverse order the stroke would be left
    // on Alice's board.
    for (const Bytes& action : alice.arrived(UiMsg::WM_BOARD_ACTION_ARRIVED, 0))
        aliceBoard.sync.OnBoardActionArrived(action);
    EXPECT_TRUE(aliceBoard.board.page(0).PeerStrokes.empty());
    EXPECT_EQ(aliceBoard.board.page(0).OwnCount(), 3);
}

} // namespace

} // namespace norvelo::test
