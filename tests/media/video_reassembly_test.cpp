// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/video_reassembly.h"

#include <gtest/gtest.h>

#include <memory>

namespace norvelo::test {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Stored = VideoFrameSlots::Stored;

// A frame of `length` bytes whose byte k is (seed + k) mod 251, cut as the sender cuts it.
struct Frame {
    // The serial of piece 0. Piece i carries base + i, so the receiver can get the base back as
    // serial minus index.
    std::uint32_t base;
    Bytes bytes;
    Frame(std::uint32_t base, std::size_t length, std::uint8_t seed = 0)
        : base(base)
        , bytes(length)
    {
        // 260 is no multiple of 251, so neighbouring pieces start with different bytes and a
        // swapped pair would show in the comparison.
        for (std::size_t k = 0; k < length; ++k)
            bytes[k] = static_cast<std::uint8_t>((seed + k) % 251);
    }
    std::uint8_t count() const { return static_cast<std::uint8_t>(VideoPieceCount(bytes.size())); }
    // For 600 bytes, piece 2 starts at 520 and holds the remaining 80. The index must be below
    // count(), or the subtraction wraps around. The piece views this frame's bytes, so the frame
    // must outlive it.
    VideoPiece piece(std::uint8_t index) const
    {
        const std::size_t at = index * kVideoPieceDataMax;
        const std::size_t n = std::min(kVideoPieceDataMax, bytes.size() - at);
        VideoPiece p;
        p.serial = base + index;
        p.count = count();
        p.index = index;
        p.data = std::span<const std::uint8_t>(bytes.data() + at, n);
        return p;
    }
};

class Reassembly : public ::testing::Test {
protected:
    std::unique_ptr<VideoFrameSlots> slots = std::make_unique<VideoFrameSlots>();
};

TEST_F(Reassembly, AOnePieceFrameIsReadyAtOnce)
{
    const Frame f(1, 260);
    EXPECT_EQ(slots->store(f.piece(0)), Stored::Completed);
    EXPECT_EQ(slots->takeReady(), f.bytes);
    // Taking a frame frees it from its slot, so it is handed out once.
    EXPECT_FALSE(slots->takeReady());
}

// The serials adjoin, 10 to 14 and 15 to 19, and b arrives backwards, so pieces must be sorted by
// their base and placed by index, not by arrival.
TEST_F(Reassembly, InterleavedFramesFillTwoSlotsAndEachCompletesByItself)
{
    const Frame a(10, 1200, 1); // 5 pieces
    const Frame b(15, 1100, 2); // 5 pieces, the last of 60 bytes
    for (std::uint8_t i = 0; i < 4; ++i) {
        EXPECT_EQ(slots->store(a.piece(i)), Stored::Added);
        EXPECT_EQ(slots->store(b.piece(4 - i)), Stored::Added);
    }
    EXPECT_FALSE(slots->takeReady());
    EXPECT_EQ(slots->store(b.piece(0)), Stored::Completed);
    EXPECT_EQ(slots->takeReady(), b.bytes);
    EXPECT_EQ(slots->store(a.piece(4)), Stored::Completed);
    EXPECT_EQ(slots->takeReady(), a.bytes);
}

TEST_F(Reassembly, FreeSlotsAreTakenFromTheTopAndReadyOnesShownFromTheBottom)
{
    const Frame a(1, 520), b(3, 520), c(5, 10);
    slots->store(a.piece(0));
    EXPECT_TRUE(slots->slot(2).InUse);
    slots->store(b.piece(0));
    EXPECT_TRUE(slots->slot(1).InUse);
    slots->store(c.piece(0)); // complete, in slot 0
    slots->store(a.piece(1)); // complete, in slot 2
    // Frame a is older, but c lies in the lower slot and comes out first: the order follows the
    // slots and not the serials.
    EXPECT_EQ(slots->takeReady(), c.bytes);
    EXPECT_EQ(slots->takeReady(), a.bytes);
}

// Each frame has three pieces, so one piece apiece from a, b and c occupies all three slots
// without completing any. Frame d at base 50 then has to push out base 20.
TEST_F(Reassembly, ANewerFrameEvictsTheOldestAndAnOlderPieceIsDropped)
{
    const Frame a(20, 600), b(30, 600), c(40, 600), d(50, 600), old(5, 600);
    for (const Frame* f : {&a, &b, &c})
        slots->store(f->piece(0));
    EXPECT_EQ(slots->store(d.piece(0)), Stored::Added);
    bool aGone = true;
    for (std::size_t i = 0; i < VideoFrameSlots::kSlotCount; ++i)
        aGone = aGone && slots->slot(i).BaseSerial != 20;
    EXPECT_TRUE(aGone);
    // Frame a's remaining pieces now find no slot, and are older than all kept frames.
    EXPECT_EQ(slots->store(a.piece(1)), Stored::Dropped);
    EXPECT_EQ(slots->store(old.piece(0)), Stored::Dropped);
    for (std::uint8_t i = 1; i < 3; ++i)
        slots->store(d.piece(i));
    // Frame d completes although b and c still wait for pieces in their own slots.
    EXPECT_EQ(slots->takeReady(), d.bytes);
}

TEST_F(Reassembly, DuplicatesAreIgnoredAndNeverLengthenTheFrame)
{
    const Frame f(100, 700);
    slots->store(f.piece(0));
    // Far more repeats than would fill the slot if each counted.
    for (int k = 0; k < 1000; ++k)
        EXPECT_EQ(slots->store(f.piece(0)), Stored::Duplicate);
    slots->store(f.piece(1));
    EXPECT_EQ(slots->store(f.piece(2)), Stored::Completed);
    // A repeat after completion, while the frame still waits to be taken, is recognised too.
    EXPECT_EQ(slots->store(f.piece(2)), Stored::Duplicate);
    const auto bytes = slots->takeReady();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 700u);
    EXPECT_EQ(*bytes, f.bytes);
}

// A slot is matched by base and count together. If the base were enough, the odd piece would be
// taken as piece 1 of f and the real one refused as a duplicate.
TEST_F(Reassembly, APieceClaimingAnotherCountStartsItsOwnFrame)
{
    const Frame f(100, 700);
    slots->store(f.piece(0));
    // Serial 101 as piece 1 of a frame of 5 at base 100: not the frame of 3 pieces held.
    VideoPiece odd = f.piece(1);
    odd.count = 5;
    slots->store(odd);
    slots->store(f.piece(1));
    EXPECT_EQ(slots->store(f.piece(2)), Stored::Completed);
    EXPECT_EQ(slots->takeReady(), f.bytes);
}

TEST_F(Reassembly, AHundredPieceFrameFitsItsSlot)
{
    const Frame f(1, kVideoFrameBytesMax);
    // The test compares before it decrements, so the body sees 99 down to 0 and the unsigned index
    // ends the loop without another pass. The last piece comes first, when nothing before it is
    // known yet.
    for (std::uint8_t i = 100; i-- > 0;)
        slots->store(f.piece(i));
    EXPECT_EQ(slots->takeReady(), f.bytes);
}

} // namespace

} // namespace norvelo::test
