// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chat_message.h"
#include "chat/rtf_chat_text.h"
#include "chat/rtf_reader.h"
#include "chat/rtf_test_print.h"
#include "chat/typing_burst.h"

#include <gtest/gtest.h>

namespace norvelo {

namespace {

const CharFormat kText{u"Arial", kAnsiCharset, 20, RgbColor{0, 0, 0}};
// Differs from kText in colour and in being bold. The alternating runs of doc are bold at most, so
// a run in this colour was added by the code under test.
const CharFormat kPrefix{u"Arial", kAnsiCharset, 20, RgbColor{128, 128, 205}, true};

// Builds one paragraph with a run per string. An empty list still gives a paragraph, unlike
// RichDocument{}, which has none.
RichDocument doc(std::initializer_list<std::u16string> runs)
{
    RichDocument d;
    d.paragraphs.emplace_back();
    bool bold = false;
    for (const auto& text : runs) {
        CharFormat f = kText;
        f.bold = bold; // alternate, so that every piece stays a run of its own
        bold = !bold;
        appendText(d.paragraphs.back(), text, f);
    }
    return d;
}

} // namespace

// The prefix is kept just when the text begins with exactly "alice: ", however it is split into
// runs. Otherwise the true one goes in front and the received text stays whole, so a forged
// "mallory: hi" from alice shows as "alice: mallory: hi".
TEST(ChatPrefix, OnlyTheTrueSendersPrefixIsLeftAlone)
{
    struct Case {
        const char* name;
        RichDocument received;
        bool keeps;
    };
    const Case cases[] = {
        {"own prefix", doc({u"alice: ", u"hi"}), true},
        {"prefix split over runs", doc({u"ali", u"ce: hi"}), true},
        {"another user's prefix", doc({u"mallory: ", u"hi"}), false},
        {"prefix of a longer id", doc({u"alice2: hi"}), false},
        {"no space after the colon", doc({u"alice:hi"}), false},
        {"prefix without text", doc({u"alice"}), false},
        {"upper case", doc({u"Alice: hi"}), false},
        {"nothing at all", RichDocument{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RichDocument shown = withTrueSenderPrefix(c.received, u"alice", kPrefix);
        if (c.keeps) {
            EXPECT_EQ(shown, c.received);
            continue;
        }
        // Also holds for the document without paragraphs: one has to be created to carry the
        // prefix.
        ASSERT_FALSE(shown.paragraphs.empty());
        const TextRun& first = shown.paragraphs.front().runs.front();
        EXPECT_EQ(utf8(first.text), "alice: ");
        EXPECT_EQ(first.format, kPrefix);
        EXPECT_EQ(plainText(shown), u"alice: " + plainText(c.received));
    }
}

TEST(ChatOutgoing, PrefixesWritesAndWidensTheInput)
{
    const OutgoingChatText out = composeOutgoingChatText(doc({u"こんにちは"}), u"bob", kPrefix,
                                                         rtfWriteOptionsForUiLanguage(2));
    ASSERT_FALSE(out.error);
    EXPECT_EQ(out.body, widenChatText(out.rtf));
    // Reading the RTF back checks the content without depending on how the writer lays out its
    // output.
    const auto back = readRtf(out.rtf);
    ASSERT_TRUE(back);
    EXPECT_EQ(utf8(plainText(*back)), "bob: こんにちは");
    EXPECT_EQ(back->paragraphs.front().runs.front().format.color, kPrefix.color);
    EXPECT_TRUE(back->paragraphs.front().runs.front().format.bold);

    // Two kinds of empty input: no paragraph at all, and below it a paragraph with empty text.
    // Both are refused, although the prefix alone would have given the message some text.
    EXPECT_EQ(composeOutgoingChatText(RichDocument{}, u"bob", kPrefix, {}).error,
              OutgoingError::Empty);
    EXPECT_EQ(composeOutgoingChatText(doc({u""}), u"bob", kPrefix, {}).error, OutgoingError::Empty);
}

TEST(ChatOutgoing, LargestDocumentIsSentAndOneByteMoreIsRefused)
{
    // Plain letters cost one RTF byte each, so the document grows byte by byte with the text.
    const auto sizeFor = [](std::size_t letters) {
        return composeOutgoingChatText(doc({std::u16string(letters, u'a')}), u"bob", kPrefix, {})
            .rtf.size();
    };
    // Measures a one-letter message and fills the rest with letters. If that message took 200
    // bytes, 32767 - 200 = 32567 more letters would fit, 32568 in all.
    const std::size_t fits = 1 + (kMaxRtfBytes - sizeFor(1));
    const OutgoingChatText largest =
        composeOutgoingChatText(doc({std::u16string(fits, u'a')}), u"bob", kPrefix, {});
    ASSERT_FALSE(largest.error);
    EXPECT_EQ(largest.rtf.size(), 32767u);
    // Widening makes two bytes of each RTF byte: 2 * 32767 = 65534.
    EXPECT_EQ(largest.body.size(), 65534u);

    const OutgoingChatText over =
        composeOutgoingChatText(doc({std::u16string(fits + 1, u'a')}), u"bob", kPrefix, {});
    EXPECT_EQ(over.error, OutgoingError::TooLong);
    EXPECT_TRUE(over.body.empty());
}

TEST(ChatDelivery, SenderIdIsReadUpToItsTerminatorWithinSixteenUnits)
{
    std::vector<std::uint8_t> payload = wideIdBuffer(u"carol");
    // The id field has a fixed size of 16 units of two bytes, whatever the length of the id.
    ASSERT_EQ(payload.size(), 32u);
    // The body follows directly after the id field: "{}" as two wide units, low byte first, which
    // makes the four bytes checked below.
    payload.insert(payload.end(), {'{', 0, '}', 0});
    const auto d = parseTextDelivery(payload);
    ASSERT_TRUE(d);
    EXPECT_EQ(utf8(d->senderId), "carol");
    EXPECT_EQ(d->body.size(), 4u);

    std::vector<std::uint8_t> full(32, 0);
    for (std::size_t i = 0; i < 32; i += 2)
        full[i] = 'x'; // sixteen units, no terminator
    EXPECT_EQ(wideIdFromBuffer(full).size(), 16u);
    // One byte short of the id field, so there is no complete sender and the delivery is rejected.
    EXPECT_FALSE(parseTextDelivery(std::span(full).first(31)));
    // Writing is stricter than reading: the 17 letters are cut to 15, which leaves the sixteenth
    // unit for the terminator.
    EXPECT_EQ(wideIdFromBuffer(wideIdBuffer(u"abcdefghijklmnopq")).size(), 15u);
}

TEST(TypingBurst, OneNoticePerBurstOfKeys)
{
    struct Step {
        bool history;
        bool key;
    };
    // Starts with a new burst for each sequence and counts how often onEditActivity asks for a
    // notice.
    const auto notices = [](std::initializer_list<Step> steps) {
        TypingBurst burst;
        int sent = 0;
        for (const Step& s : steps)
            sent += burst.onEditActivity(s.history, s.key) ? 1 : 0;
        return sent;
    };
    constexpr Step key{false, true};
    constexpr Step activate{false, false}; // focus, click, drag or Enter in the input box
    constexpr Step history{true, false};
    EXPECT_EQ(notices({key, key, key}), 1);
    // The first key sends a notice and the next two belong to the same burst. The activation ends
    // it, so the last key starts another: two notices.
    EXPECT_EQ(notices({key, key, key, activate, key}), 2);
    // Activity in the history does not end the burst, so the second key sends nothing new.
    EXPECT_EQ(notices({key, history, key}), 1);
    EXPECT_EQ(notices({activate, activate}), 0);
}

} // namespace norvelo
