// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer/received_name.h"
#include "transfer/transfer_datagrams.h"

#include <gtest/gtest.h>

#include <vector>

namespace norvelo::test {

namespace {
using Bytes = std::vector<std::uint8_t>;
}

// Fixes the byte layout in both directions: the writer must give the golden bytes, and the parser
// must read the same fields back. In a block, bytes 0 to 3 hold the code, 12 the first number, 16
// the second, 20 the window, 22 the block, 24 the data length, and the data starts at 26.
TEST(TransferDatagrams, BlockHeaderAndAckHaveTheirByteLayout)
{
    Bytes block(26 + 3, 0);
    // The bytes within each number differ, so a swapped field or byte order shows: 0x01020304 must
    // appear as 04 03 02 01.
    WriteBlockHeader(block, MsgCode::FileBlock, 0x01020304, 0x0A0B0C0D, 0x0102, 0x00FF, 3);
    block[26] = 0xAA;
    block[27] = 0xBB;
    block[28] = 0xCC;
    const Bytes golden{0x01, 0x22, 0x00, 0x00, 0,    0,    0,    0,    0,    0,
                       0,    0,    0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A,
                       0x02, 0x01, 0xFF, 0x00, 0x03, 0x00, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(block, golden);
    const auto parsed = ParseBlock(block);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->window, 0x0102);
    EXPECT_EQ(parsed->block, 0xFF);
    EXPECT_EQ(Bytes(parsed->data.begin(), parsed->data.end()), (Bytes{0xAA, 0xBB, 0xCC}));

    // An ack ends after the block number, 24 bytes in all, as it has no length field.
    const Bytes ack{0x08, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 1, 0, 2, 0};
    EXPECT_EQ(BuildBlockAck(MsgCode::WbDocBlockAck, 7, 9, 1, 2), ack);
    const auto a = ParseBlockAck(ack);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->sender, 7u);
    EXPECT_EQ(a->receiver, 9u);
    EXPECT_EQ(a->window, 1);
    EXPECT_EQ(a->block, 2);
}

TEST(TransferDatagrams, BlockWithoutItsDataOrWithABadLengthIsRefused)
{
    Bytes block(26 + 1024, 0);
    WriteBlockHeader(block, MsgCode::FileBlock, 1, 2, 0, 0, 1024);
    EXPECT_TRUE(ParseBlock(block));
    // The header still declares 1024 bytes but one is cut off, so the declared length must be
    // checked against what arrived.
    EXPECT_FALSE(ParseBlock(std::span(block).first(26 + 1023)));
    WriteBlockHeader(block, MsgCode::FileBlock, 1, 2, 0, 0, 0);
    EXPECT_FALSE(ParseBlock(block));
    // The buffer really holds 1025 bytes, so only the 1024-byte limit can refuse it.
    Bytes big(26 + 1025, 0);
    WriteBlockHeader(big, MsgCode::FileBlock, 1, 2, 0, 0, 1025);
    EXPECT_FALSE(ParseBlock(big));
    EXPECT_FALSE(ParseBlock(std::span(block).first(25)));
}

TEST(TransferDatagrams, OfferCarriesSizeAndTerminatedName)
{
    const Bytes offer = BuildFileOffer(5, 6, 1000, u"a\u00e9");
    const Bytes golden{0x00, 0x22, 0, 0, 0, 0,    0,    0, 0, 0,   0, 0,    5, 0, 0,
                       0,    6,    0, 0, 0, 0xE8, 0x03, 0, 0, 'a', 0, 0xE9, 0, 0, 0};
    EXPECT_EQ(offer, golden);
    // 24 bytes come before the name and 2 are its terminator, which makes 26; the two UTF-16 units
    // add 4, giving 30.
    EXPECT_EQ(offer.size(), 26u + 2 * 2);
    const auto parsed = ParseFileOffer(offer);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->size, 1000u);
    EXPECT_EQ(parsed->name, u"a\u00e9");
}

TEST(TransferDatagrams, OfferWithoutTerminatorEmptyOrTooLongNameIsRefused)
{
    Bytes offer = BuildFileOffer(5, 6, 1, u"abc");
    // Dropping 2 bytes removes the terminator, while dropping 1 leaves half a unit.
    EXPECT_FALSE(ParseFileOffer(std::span(offer).first(offer.size() - 2)));
    EXPECT_FALSE(ParseFileOffer(std::span(offer).first(offer.size() - 1)));
    EXPECT_FALSE(ParseFileOffer(BuildFileOffer(5, 6, 1, u"")));
    Bytes longName = BuildFileOffer(5, 6, 1, std::u16string(255, u'x'));
    EXPECT_TRUE(ParseFileOffer(longName));
    // One more unit goes in before the terminator, making 256 where 255 is the longest accepted.
    longName.insert(longName.end() - 2, {'x', 0});
    EXPECT_FALSE(ParseFileOffer(longName));
}

TEST(TransferDatagrams, BlockCountsAndLengthsHoldForTheLargestFiles)
{
    EXPECT_EQ(BlockCount(0), 0u);
    EXPECT_EQ(BlockCount(1), 1u);
    EXPECT_EQ(BlockCount(1024), 1u);
    EXPECT_EQ(BlockCount(1025), 2u);
    EXPECT_EQ(BlockCount(0xFFFFFFFFull), 0x400000u);
    // 0x400000 blocks of 1024 would hold 0x100000000 bytes, one more than the file, so the last
    // block, index 0x3FFFFF, carries 1023. A block past the end has length 0.
    EXPECT_EQ(BlockLength(0xFFFFFFFFull, 0x3FFFFF), 1023u);
    EXPECT_EQ(BlockLength(1025, 1), 1u);
    EXPECT_EQ(BlockLength(1025, 2), 0u);
}

TEST(ReceivedName, KeepsOnlyASafeLastPathElement)
{
    // Both slash kinds separate path elements, leading dots and control characters are dropped,
    // and other scripts survive. An empty result means that no usable name is left.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"report.pdf", u"report.pdf"},
        {u"../../.bashrc", u"bashrc"},
        {u"C:\\Users\\x\\evil.exe", u"evil.exe"},
        {u"dir/", u""},
        {u".", u""},
        {u"..", u""},
        {u"...hidden", u"hidden"},
        {u"a\u0001b\nc\u007f", u"abc"},
        {u"\u65e5\u672c.txt", u"\u65e5\u672c.txt"},
        {u"", u""},
    };
    for (const auto& [offered, safe] : cases)
        EXPECT_EQ(SanitiseReceivedName(offered), safe);
}

} // namespace norvelo::test
