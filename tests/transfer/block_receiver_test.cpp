// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/block_receiver.h"
#include "transfer/part_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace norvelo::test {

// Checks the receiving end of a file transfer: BlockReceiver, which tracks the 1024-byte blocks
// that have arrived, and PartFile, which keeps the data beside the target until commit. The
// receiver tests pass block numbers and lengths only, no data. The part file tests work on real
// files in a folder made for each test.
TEST(BlockReceiver, TakesEachBlockOnceAtItsExactLength)
{
    BlockReceiver r;
    EXPECT_EQ(r.take(0, 1024), BlockReceiver::Take::Rejected); // nothing expected yet
    r.expect(2049);
    EXPECT_EQ(r.blockCount(), 3u);
    using T = BlockReceiver::Take;
    // 2049 bytes make two blocks of 1024 and a last one of 1 byte. A refused length must not mark
    // its block: block 1 is rejected at 1000 bytes and still new in the last step.
    const std::tuple<std::uint64_t, std::uint32_t, T> steps[] = {
        {0, 1024, T::New}, {0, 1024, T::Duplicate}, {1, 1000, T::Rejected},   {2, 2, T::Rejected},
        {2, 1, T::New},    {3, 1, T::Rejected},     {256, 1024, T::Rejected}, {1, 1024, T::New},
    };
    for (const auto& [g, n, expected] : steps)
        EXPECT_EQ(r.take(g, n), expected) << g << " " << n;
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.receivedBytes(), 2049u);
    EXPECT_EQ(r.percent(), 100);
}

TEST(BlockReceiver, EmptyFileIsCompleteAtOnce)
{
    BlockReceiver r;
    // No block will ever come for an empty file, so it has to be complete without a take, and the
    // percentage must not divide by its size.
    r.expect(0);
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.percent(), 100);
}

TEST(BlockReceiver, PercentageHoldsForLargeFiles)
{
    BlockReceiver r;
    // This size needs 0x400000 blocks, and half of them are taken. The bytes received, 2^31, times
    // 100 would overflow 32 bits.
    r.expect(0xFFFFFFFFull);
    for (std::uint64_t g = 0; g < 0x200000; ++g)
        r.take(g, 1024);
    EXPECT_EQ(r.percent(), 50);
}

class PartFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        dir =
            std::filesystem::temp_directory_path() / ("norvelo_part_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path dir;
};

TEST_F(PartFileTest, CompleteFileReplacesTheTargetOnlyAtCommit)
{
    const auto target = dir / "a.txt";
    std::ofstream(target) << "old";
    PartFile f;
    ASSERT_EQ(f.create(target), "");
    EXPECT_EQ(f.partPath(), dir / "a.txt.part");
    const std::uint8_t text[] = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(f.writeAt(0, text));
    EXPECT_EQ(read(target), "old");
    ASSERT_EQ(f.commit(), "");
    EXPECT_EQ(read(target), "hello");
    EXPECT_FALSE(std::filesystem::exists(dir / "a.txt.part"));
}

TEST_F(PartFileTest, NeverWritesThroughALinkOrOverAnEarlierPart)
{
    const auto target = dir / "b.txt";
    std::ofstream(dir / "victim") << "keep";
    // The link occupies the first part name, so create has to move on to the next one; writing
    // through it would change the victim.
    std::filesystem::create_symlink(dir / "victim", dir / "b.txt.part");
    PartFile f;
    ASSERT_EQ(f.create(target), "");
    EXPECT_EQ(f.partPath(), dir / "b.txt.1.part");
    f.abandon();
    EXPECT_EQ(read(dir / "victim"), "keep");
    EXPECT_TRUE(std::filesystem::exists(dir / "b.txt.1.part"));
}

} // namespace norvelo::test
