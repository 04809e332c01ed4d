// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_chat_text.h"
#include "chat/rtf_reader.h"

#include <gtest/gtest.h>

namespace norvelo {

TEST(ChatText, WidensEveryByteToALittleEndianUnitAndBack)
{
    const std::string rtf = "{\\rtf1 \xe9}";
    const std::vector<std::uint8_t> body = widenChatText(rtf);
    ASSERT_EQ(body.size(), 2 * rtf.size());
    EXPECT_EQ(body[0], '{');
    EXPECT_EQ(body[1], 0);
    EXPECT_EQ(body[14], 0xE9);
    EXPECT_EQ(narrowChatText(body), rtf);

    // A body cut in the middle of a unit keeps the whole units only.
    std::vector<std::uint8_t> odd = body;
    odd.push_back('x');
    EXPECT_EQ(narrowChatText(odd), rtf);
}

TEST(ChatText, LargestDocumentFillsTheLargestBody)
{
    const std::string rtf(kMaxRtfBytes, 'a');
    EXPECT_EQ(widenChatText(rtf).size(), 65534u);
}

} // namespace norvelo
