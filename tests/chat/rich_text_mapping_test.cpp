// SPDX-License-Identifier: GPL-3.0-or-later
// Our rich-text model into a Qt document and back.
#include "chat/rtf_reader.h"
#include "chat/rtf_test_print.h"
#include "chat/rtf_writer.h"
#include "chat/ui/rich_text_mapping.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <gtest/gtest.h>

namespace norvelo::chat {

namespace {

// The braces fill CharFormat in member order, so the flags must stay in the order bold, italic,
// underline; swapping two of them would still compile. Flags left out are off.
CharFormat fmt(std::u16string face, int charset, int halfPoints, std::optional<RgbColor> color,
               bool bold = false, bool italic = false, bool underline = false)
{
    return CharFormat{std::move(face), charset, halfPoints, color, bold, italic, underline};
}

// No test inserts text in this face, so meeting it in a result means the mapping filled in for a
// font that was not set.
const CharFormat kFallback = fmt(u"Fallback Sans", kAnsiCharset, 20, std::nullopt);

// An empty inner list still gives an empty paragraph, because the paragraph is added before the
// loop over its runs.
RichDocument document(std::initializer_list<std::initializer_list<TextRun>> paragraphs)
{
    RichDocument doc;
    for (const auto& runs : paragraphs) {
        doc.paragraphs.emplace_back();
        for (const TextRun& run : runs)
            appendText(doc.paragraphs.back(), run.text, run.format);
    }
    return doc;
}

} // namespace

TEST(RichTextMapping, ModelSurvivesAQtDocument)
{
    const CharFormat gothic = fmt(u"ＭＳ Ｐゴシック", kShiftJisCharset, 18, RgbColor{0, 0, 255});
    const CharFormat simsun = fmt(u"宋体", kGb2312Charset, 24, RgbColor{255, 0, 0}, true);
    const CharFormat every = fmt(u"Arial", kAnsiCharset, 28, RgbColor{1, 2, 3}, true, true, true);
    // A colour that is not set has to come back as not set, rather than as a concrete black.
    const CharFormat autoColour = fmt(u"Arial", kAnsiCharset, 16, std::nullopt, false, true);
    const std::pair<const char*, RichDocument> cases[] = {
        {"empty", RichDocument{}},
        {"cjk and formats",
         document({{{u"taro: ", gothic}, {u"こんにちは、世界", simsun}, {u" biu", every}},
                   {{u"自動の色", autoColour}}})},
        {"tabs and line breaks", document({{{u"a\tb\u2028c", every}}})},
        {"empty paragraphs between text",
         document({{{u"first", gothic}}, {}, {{u"third", simsun}}, {}})},
    };
    for (const auto& [name, model] : cases) {
        SCOPED_TRACE(name);
        QTextDocument qt;
        QTextCursor cursor(&qt);
        insertRichDocument(cursor, model);
        // A QTextDocument has one block even before anything is inserted. The "empty" case
        // therefore needs that lone block to read back as no paragraphs at all, while the last
        // case needs its final empty block kept as a paragraph.
        EXPECT_EQ(richDocumentFromQt(qt, kFallback), model);
    }
}

TEST(RichTextMapping, AppendingStartsANewBlockAfterText)
{
    const CharFormat f = fmt(u"Arial", 0, 20, RgbColor{0, 0, 0});
    QTextDocument qt;
    appendRichDocument(qt, document({{{u"one", f}}}));
    // An empty document must not start a block, or a blank paragraph would appear between "one"
    // and "two". The first append likewise has to use the block a new document already has.
    appendRichDocument(qt, RichDocument{});
    appendRichDocument(qt, document({{{u"two", f}}, {{u"three", f}}}));
    EXPECT_EQ(richDocumentFromQt(qt, kFallback),
              document({{{u"one", f}}, {{u"two", f}}, {{u"three", f}}}));
}

TEST(RichTextMapping, WhatTheModelCannotCarryIsLeftOutAndUnsetFormatsFallBack)
{
    QTextDocument qt;
    QTextCursor cursor(&qt);
    cursor.insertText(QStringLiteral("plain"));
    QTextImageFormat image;
    image.setName(QStringLiteral("file:///etc/passwd"));
    cursor.insertImage(image);
    // Qt keeps the image in the text as an object replacement character. Both that character and
    // U+0007 must be dropped, which leaves "plainafter".
    cursor.insertText(QStringLiteral("\u0007after"));
    const RichDocument model = richDocumentFromQt(qt, kFallback);
    ASSERT_EQ(model.paragraphs.size(), 1u);
    EXPECT_EQ(utf8(plainText(model)), "plainafter");
    // The number of runs is left open, since the image may or may not split the text.
    for (const TextRun& run : model.paragraphs.front().runs) {
        EXPECT_EQ(run.format.face, kFallback.face);
        EXPECT_EQ(run.format.halfPoints, kFallback.halfPoints);
        EXPECT_FALSE(run.format.bold);
    }
}

TEST(RichTextMapping, RtfThroughAQtDocumentWritesTheSameRtf)
{
    const CharFormat prefix = fmt(u"Arial", kAnsiCharset, 20, RgbColor{128, 128, 205}, true);
    const CharFormat text = fmt(u"ＭＳ ゴシック", kShiftJisCharset, 20, RgbColor{0, 128, 0});
    const RichDocument model = document({{{u"alice: ", prefix}, {u"漢字とかな", text}}});
    const std::string rtf = writeRtf(model, rtfWriteOptionsForUiLanguage(2));
    const auto read = readRtf(rtf);
    ASSERT_TRUE(read);
    QTextDocument qt;
    appendRichDocument(qt, *read);
    // Comparing the written bytes also covers the font and colour tables and their order, provided
    // both writes use the same options.
    EXPECT_EQ(writeRtf(richDocumentFromQt(qt, kFallback), rtfWriteOptionsForUiLanguage(2)), rtf);
}

} // namespace norvelo::chat
