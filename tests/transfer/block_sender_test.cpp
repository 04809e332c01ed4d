// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/user_id.h"
#include "fakes/fake_clock.h"
#include "protocol/wire.h"
#include "transfer/block_sender.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <vector>

namespace norvelo::test {

namespace {

// Drives CBlockSender through its windows, its pacing and its re-sends, with a fake clock and a
// link that records blocks instead of sending them. SenderFixture joins these to a real temporary
// file, and its step method plays the driver one millisecond at a time. Tests of a single rule
// call the sender directly, with OpenSource first and ReadNextWindow before any block.
// Acknowledgements come from the tests through RecordAck, so a lost or doubled one is a call left
// out or repeated. The last test checks AdaptInterval against a table.
struct SentBlock {
    std::uint16_t window;
    std::uint16_t block;
    std::uint16_t length;
    std::uint32_t at;
    std::uint32_t receiver;
    bool operator==(const SentBlock&) const = default;
};

class RecordingLink final : public BlockLink {
public:
    explicit RecordingLink(const FakeClock& clock)
        : m_clock(clock)
    {}
    bool sendToPeer(const UserIdBytes&, std::span<std::uint8_t> d, bool writeReceiver) override
    {
        // Nothing is recorded for an absent peer, so the sent list holds just the blocks the link
        // accepted.
        if (!peerPresent)
            return false;
        // 4242 differs from the 77 given to SetTarget, which shows whether the link or the sender
        // supplied the receiver's number.
        if (writeReceiver)
            wire::storeU32(d.data() + block_layout::Receiver, 4242);
        // The fields are read back from the finished bytes, so the tests see what a receiver would
        // parse.
        const auto parsed = ParseBlock(d);
        EXPECT_TRUE(parsed);
        sent.push_back({parsed->window, parsed->block,
                        static_cast<std::uint16_t>(parsed->data.size()), m_clock.tickMs(),
                        parsed->receiver});
        return true;
    }
    std::vector<SentBlock> sent;
    bool peerPresent = true;

private:
    const FakeClock& m_clock;
};

class TempFile {
public:
    // The name is made of the process id and the size, so two files of one size must not exist at
    // once in a process.
    explicit TempFile(std::size_t size)
        : m_path(std::filesystem::temp_directory_path() /
                 ("norvelo_sender_" + std::to_string(::getpid()) + "_" + std::to_string(size)))
    {
        std::ofstream out(m_path, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(i * 7));
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

struct SenderFixture {
    explicit SenderFixture(std::size_t size, const SenderProfile& profile = kFileSenderProfile)
        : file(size)
        , sender(profile, link, clock)
    {
        sender.SetTarget(MakeUserId("bob"), 77, file.path());
        sender.setGiveUp([this] { ++giveUps; });
    }
    // The driver's loop, one 1 ms step at a time: scan, then a paced send, reading the next
    // window whenever the current one is used up, as the file sender's state machine does.
    void step()
    {
        // When no window is left, needWindow stays true, and each later step comes through here
        // again. A step that reads a window sends nothing itself.
        if (needWindow) {
            sender.ResetWindow();
            needWindow = sender.ReadNextWindow() == 0;
            if (needWindow)
                sender.RetransmitScan(); // no window left: only the re-sends run
        } else if (sender.RetransmitScan() == 0 && sender.PacedSend() == 0) {
            // Reached when the scan re-sent nothing and PacedSend had nothing left in the window.
            // A re-send skips PacedSend for that step.
            needWindow = true;
        }
        // Time moves last, so everything sent within one step carries the same tick.
        clock.advance(1);
    }
    // Acknowledges every block sent so far that was not yet acknowledged by this helper.
    void acknowledgeSent()
    {
        // acked is an index into the list of sends, not a block number, so a block sent twice is
        // acknowledged twice.
        for (; acked < link.sent.size(); ++acked)
            sender.RecordAck(link.sent[acked].window, link.sent[acked].block);
    }

    // The order of these members matters: link and sender are built from the clock, and sender
    // from the link too. Destruction runs backwards, so the file is removed after the sender is
    // gone.
    FakeClock clock;
    RecordingLink link{clock};
    TempFile file;
    CBlockSender sender;
    bool needWindow = true;
    std::size_t acked = 0;
    int giveUps = 0;
};

// Every first send of a file, as (window, block, length).
std::vector<std::tuple<int, int, int>> firstSends(std::size_t size)
{
    SenderFixture f(size);
    EXPECT_EQ(f.sender.OpenSource(), 1);
    std::vector<std::tuple<int, int, int>> out;
    // SendNextBlock is called directly rather than through PacedSend, so all blocks go out with
    // the clock standing still and no acknowledgement.
    while (f.sender.ReadNextWindow() == 1) {
        f.sender.ResetWindow();
        while (f.sender.SendNextBlock() == 1) {
            const auto& b = f.link.sent.back();
            out.emplace_back(b.window, b.block, b.length);
        }
    }
    return out;
}

} // namespace

TEST(BlockSender, CutsFilesIntoWindowsAndBlocksByTheirAddresses)
{
    EXPECT_EQ(firstSends(1000), (std::vector<std::tuple<int, int, int>>{{0, 0, 1000}}));

    // 262144 bytes are 256 blocks of 1024, exactly one full window.
    const auto whole = firstSends(262144);
    ASSERT_EQ(whole.size(), 256u);
    EXPECT_EQ(whole.front(), std::make_tuple(0, 0, 1024));
    EXPECT_EQ(whole.back(), std::make_tuple(0, 255, 1024));

    // One byte more opens window 1, whose block 0 holds that single byte.
    const auto over = firstSends(262145);
    ASSERT_EQ(over.size(), 257u);
    EXPECT_EQ(over[255], std::make_tuple(0, 255, 1024));
    EXPECT_EQ(over[256], std::make_tuple(1, 0, 1));

    EXPECT_EQ(firstSends(1025), (std::vector<std::tuple<int, int, int>>{{0, 0, 1024}, {0, 1, 1}}));
}

TEST(BlockSender, WindowIsUsedUpAfterItsLastBlock)
{
    SenderFixture f(262144);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    ASSERT_EQ(f.sender.ReadNextWindow(), 1);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(f.sender.SendNextBlock(), 1);
    EXPECT_EQ(f.sender.SendNextBlock(), 0);
    // The file ends exactly with the window, so there must be no empty window after it.
    EXPECT_EQ(f.sender.ReadNextWindow(), 0);
    EXPECT_EQ(f.link.sent.back().receiver, 77u);
}

TEST(BlockSender, WithoutAcknowledgementsSendsSixPausesAndFinallyGivesUp)
{
    SenderFixture f(100 * 1024);
    const std::uint32_t opened = f.clock.tickMs();
    ASSERT_EQ(f.sender.OpenSource(), 1);
    // The loop runs 10 ms past the limit to give the callback time to fire; going on longer would
    // also show a second call.
    while (f.clock.tickMs() - opened <= CBlockSender::kGiveUpMs + 10)
        f.step();

    // First sends carry growing block numbers; the rest are the stalled pipeline's slow
    // re-sends of its lowest block.
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> again;
    int highest = -1;
    for (const auto& b : f.link.sent) {
        // Window and block combine into a number that runs through the whole file: window 1, block
        // 0 is 256.
        const int g = b.window * 256 + b.block;
        if (g > highest) {
            highest = g;
            first.push_back(b.at - opened);
        } else {
            // With nothing acknowledged the lowest open block is the first of the file, so no
            // other may be repeated.
            EXPECT_EQ(g, 0);
            again.push_back(b.at - opened);
        }
    }
    for (std::size_t i = 1; i < again.size(); ++i)
        EXPECT_GE(again[i] - again[i - 1], CBlockSender::kTailResendMs);
    // Six blocks, a pause, six more, a second pause and then a single one: 6 + 6 + 1.
    ASSERT_EQ(first.size(), 13u);
    for (int i = 0; i < 6; ++i)
        EXPECT_LT(first[i], 10u) << i;
    // The interval went from 1 to 2 ms at the first pause, so the five gaps between these six
    // sends take about 10 ms; the upper bound of 20 leaves some room.
    for (int i = 6; i < 12; ++i) {
        EXPECT_GE(first[i], first[5] + CBlockSender::kPauseMs) << i;
        EXPECT_LT(first[i], first[5] + CBlockSender::kPauseMs + 20) << i;
    }
    EXPECT_GE(first[12], first[11] + CBlockSender::kPauseMs);
    EXPECT_EQ(f.giveUps, 1);
    // Each pause doubled the interval.
    EXPECT_EQ(f.sender.sendInterval(), 4u);
}

TEST(BlockSender, LostLastBlockIsSentAgainAfterTheStall)
{
    SenderFixture f(3 * 1024);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    // Blocks 0 and 1 are acknowledged, block 2 (the last) is lost.
    for (int i = 0; i < 20 && f.link.sent.size() < 3; ++i) {
        f.step();
        // At the third send the count is no longer at most 2, so block 2 goes unacknowledged.
        if (f.link.sent.size() <= 2)
            f.acknowledgeSent();
    }
    ASSERT_EQ(f.link.sent.size(), 3u);
    f.acked = 3;
    // No later block exists whose acknowledgement could reveal the gap, so only the stall timer
    // can bring block 2 back. The limit on the clock ends the loop if it does not.
    while (f.link.sent.size() == 3 && f.clock.tickMs() < 5000)
        f.step();
    ASSERT_EQ(f.link.sent.size(), 4u);
    EXPECT_EQ(f.link.sent[3].block, 2);
    EXPECT_GE(f.link.sent[3].at - f.link.sent[2].at, CBlockSender::kTailResendMs);
    f.sender.RecordAck(0, 2);
    f.step();
    f.step();
    EXPECT_TRUE(f.sender.allAcknowledged());
    EXPECT_EQ(f.giveUps, 0);
}

TEST(BlockSender, MissingBlockBelowTheHighestAcknowledgedIsSentAgain)
{
    SenderFixture f(8 * 1024);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    ASSERT_EQ(f.sender.ReadNextWindow(), 1);
    for (int i = 0; i < 5; ++i)
        f.sender.SendNextBlock();
    // Block 2 is left out while 3 and 4 are confirmed. That marks it as missing at once, without
    // the wait a lost last block needs.
    for (const int b : {0, 1, 3, 4})
        f.sender.RecordAck(0, static_cast<std::uint16_t>(b));
    f.clock.advance(1);
    EXPECT_EQ(f.sender.RetransmitScan(), 1);
    EXPECT_EQ(f.link.sent.back().block, 2);
    // blocksSent counts different blocks, sends counts every transmission: five blocks and one
    // repeat make 5 and 6.
    EXPECT_EQ(f.sender.blocksSent(), 5u);
    EXPECT_EQ(f.sender.sends(), 6u);
    // Within the same interval nothing more goes out.
    EXPECT_EQ(f.sender.RetransmitScan(), 0);
    // One more interval passes with block 2 still open, so it is due again.
    f.clock.advance(1);
    EXPECT_EQ(f.sender.RetransmitScan(), 1);
    EXPECT_EQ(f.link.sent.back().block, 2);
    f.sender.RecordAck(0, 2);
    f.clock.advance(1);
    EXPECT_EQ(f.sender.RetransmitScan(), 0);
}

TEST(BlockSender, DuplicateAcknowledgementIsCountedButChangesNoBlock)
{
    SenderFixture f(4 * 1024);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    ASSERT_EQ(f.sender.ReadNextWindow(), 1);
    f.sender.SendNextBlock();
    f.sender.SendNextBlock();
    // Block 1 is acknowledged and block 0 is not, so the highest acknowledged number does not mean
    // that all below it have arrived.
    f.sender.RecordAck(0, 1);
    f.sender.RecordAck(0, 1);
    EXPECT_EQ(f.sender.blocksAcknowledged(), 1u);
    EXPECT_EQ(f.sender.highestAcknowledged(), 1u);
    EXPECT_EQ(f.sender.acknowledgements(), 2u);
    // Beyond the file: not taken at all.
    f.sender.RecordAck(0, 4);
    // The four blocks are 0 to 3, so block 4 is just past the end, and window 1, block 0 would be
    // block 256.
    f.sender.RecordAck(1, 0);
    EXPECT_EQ(f.sender.acknowledgements(), 2u);
    EXPECT_EQ(f.sender.blocksAcknowledged(), 1u);
}

TEST(BlockSender, DuplicatedAcknowledgementsNeverPauseTheSender)
{
    SenderFixture f(200 * 1024);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    for (int i = 0; i < 400 && !f.sender.allAcknowledged(); ++i) {
        // Marks where this step's sends begin, so that what went out in the step is acknowledged
        // before the next one.
        const std::size_t before = f.link.sent.size();
        f.step();
        // Every acknowledgement arrives twice.
        for (std::size_t k = before; k < f.link.sent.size(); ++k) {
            f.sender.RecordAck(f.link.sent[k].window, f.link.sent[k].block);
            f.sender.RecordAck(f.link.sent[k].window, f.link.sent[k].block);
        }
        ASSERT_FALSE(f.sender.paused()) << "step " << i;
    }
    EXPECT_TRUE(f.sender.allAcknowledged());
}

TEST(BlockSender, EmptyFileIsAcknowledgedAsSoonAsItIsOpen)
{
    SenderFixture f(0);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    // With no blocks there is nothing to wait for, so this holds before any window is read.
    EXPECT_TRUE(f.sender.allAcknowledged());
    EXPECT_EQ(f.sender.ReadNextWindow(), 0);
    EXPECT_TRUE(f.link.sent.empty());
}

TEST(BlockSender, FileThatCannotBeOpenedFails)
{
    SenderFixture f(10);
    // Replaces the target the fixture set in its constructor; the path is not tried until
    // OpenSource.
    f.sender.SetTarget(MakeUserId("bob"), 77, "/nonexistent/norvelo/file");
    EXPECT_EQ(f.sender.OpenSource(), 0);
    EXPECT_FALSE(f.sender.isOpen());
}

TEST(BlockSender, FriendWhoLeftTheTableHasBlocksTakenButNothingCounted)
{
    SenderFixture f(2048);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    ASSERT_EQ(f.sender.ReadNextWindow(), 1);
    f.link.peerPresent = false;
    // The block counts as taken even though the link refused it: bytesSent moves on by 1024, while
    // sends and blocksSent stay at 0.
    EXPECT_EQ(f.sender.SendNextBlock(), 1);
    EXPECT_EQ(f.sender.bytesSent(), 1024u);
    EXPECT_EQ(f.sender.sends(), 0u);
    EXPECT_EQ(f.sender.blocksSent(), 0u);
}

TEST(BlockSender, DocumentSenderWritesTheNumberItLooksUpAtEverySend)
{
    SenderFixture f(10, kDocumentSenderProfile);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    ASSERT_EQ(f.sender.ReadNextWindow(), 1);
    ASSERT_EQ(f.sender.SendNextBlock(), 1);
    // The document profile has the link fill in the number, so the 77 from SetTarget does not
    // appear here.
    EXPECT_EQ(f.link.sent.back().receiver, 4242u);
}

TEST(BlockSender, ProgressIsShownInStepsOfMoreThanTwoPercent)
{
    SenderFixture f(100 * 1024);
    ASSERT_EQ(f.sender.OpenSource(), 1);
    std::vector<int> shown;
    for (int i = 0; i < 2000 && !f.sender.allAcknowledged(); ++i) {
        f.step();
        f.acknowledgeSent();
        if (const auto p = f.sender.takeProgress())
            shown.push_back(*p);
    }
    ASSERT_FALSE(shown.empty());
    // The file has 100 blocks, so one block is 1 percent. From 0, the first value more than 2
    // higher is 3.
    EXPECT_EQ(shown.front(), 3);
    for (std::size_t i = 1; i < shown.size(); ++i)
        EXPECT_GT(shown[i] - shown[i - 1], 2);
    // Steps of 3 lead to 99, and 100 is only 1 above it, so it is never shown.
    EXPECT_EQ(shown.back(), 99);
}

// One row of the table: the current interval, the spacing of sends and of acknowledgements, and
// the new interval expected under the file profile and under the document profile.
struct AdaptCase {
    std::uint32_t interval, sendSpacing, ackSpacing, file, document;
};

TEST(BlockSender, IntervalGrowsWhenAcknowledgementsLagAndShrinksOtherwise)
{
    // A small lag still counts as keeping pace: with spacings 5 and 7 an interval of 4 drops to 3
    // or 2. With 5 and 25 the lag is 20, and an interval of 10 rises to 24 for files but 15 for
    // documents.
    const AdaptCase cases[] = {
        // Sends and acknowledgements keep pace: the interval shrinks, by at least 1 ms, never
        // below 1 ms.
        {1, 5, 5, 1, 1},
        {2, 5, 5, 1, 1},
        {4, 5, 7, 3, 2},
        {10, 5, 6, 8, 5},
        // Acknowledgements come more slowly: the interval grows towards their spacing.
        {10, 5, 25, 24, 15},
        {1, 172, 308, 110, 69},
        // Acknowledgements come faster: the interval shrinks by part of the gap, never to 0.
        {1, 308, 172, 1, 1},
        {100, 60, 20, 90, 80},
        {10, 60, 20, 10, 10},
    };
    // Both profiles run on the same inputs, and the inputs are printed on failure because the rows
    // have no names.
    for (const auto& c : cases) {
        EXPECT_EQ(AdaptInterval(kFileSenderProfile, c.interval, c.sendSpacing, c.ackSpacing),
                  c.file)
            << c.interval << " " << c.sendSpacing << " " << c.ackSpacing;
        EXPECT_EQ(AdaptInterval(kDocumentSenderProfile, c.interval, c.sendSpacing, c.ackSpacing),
                  c.document)
            << c.interval << " " << c.sendSpacing << " " << c.ackSpacing;
    }
}

} // namespace norvelo::test
