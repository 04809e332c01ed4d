// SPDX-License-Identifier: GPL-3.0-or-later
// Whatever the writer makes, the reader gives back as the same document.

#include "chat/rtf_reader.h"
#include "chat/rtf_test_print.h"
#include "chat/rtf_writer.h"

#include <gtest/gtest.h>

namespace norvelo {

namespace {

CharFormat fmt(std::u16string face, int charset, int halfPoints, std::optional<RgbColor> color,
               bool bold = false, bool italic = false, bool underline = false)
{
    return CharFormat{std::move(face), charset, halfPoints, color, bold, italic, underline};
}

// Sizes are in half-points, so 20 here is 10 pt, 18 is 9 pt and 24 is 12 pt.
const CharFormat kArial = fmt(u"Arial", kAnsiCharset, 20, RgbColor{0, 0, 0});
const CharFormat kGothic = fmt(u"ＭＳ Ｐゴシック", kShiftJisCharset, 18, RgbColor{0, 0, 255});
const CharFormat kSimSun = fmt(u"宋体", kGb2312Charset, 24, RgbColor{255, 0, 0});

struct Piece {
    std::u16string text;
    CharFormat format;
};

// One paragraph per inner list.
RichDocument document(std::initializer_list<std::initializer_list<Piece>> paragraphs)
{
    RichDocument doc;
    for (const auto& pieces : paragraphs) {
        // The paragraph is added before its pieces are looked at, so an empty inner list still
        // gives a paragraph without runs.
        doc.paragraphs.emplace_back();
        for (const Piece& piece : pieces)
            appendText(doc.paragraphs.back(), piece.text, piece.format);
    }
    return doc;
}

struct RoundTrip {
    const char* name;
    RichDocument doc;
};

// Each name is streamed into the failure message, which is how a failing case is told from the
// others.
std::vector<RoundTrip> roundTrips()
{
    std::vector<RoundTrip> cases;
    cases.push_back({"empty", RichDocument{}});
    cases.push_back({"plain ascii", document({{{u"hello, world", kArial}}})});
    // The list is a named variable so that its pieces live until the end of the function, past the
    // call below that reads them as one paragraph.
    std::initializer_list<Piece> everyEffect = {
        {u"b", fmt(u"Arial", 0, 20, RgbColor{1, 2, 3}, true)},
        {u"i", fmt(u"Arial", 0, 20, RgbColor{1, 2, 3}, false, true)},
        {u"u", fmt(u"Arial", 0, 20, RgbColor{1, 2, 3}, false, false, true)},
        {u"biu", fmt(u"Arial", 0, 28, RgbColor{4, 5, 6}, true, true, true)},
        {u"auto colour", fmt(u"Arial", 0, 16, std::nullopt)},
        {u"big", fmt(u"Times New Roman", 0, 96, RgbColor{255, 255, 255})},
        {u"plain again", kArial},
    };
    cases.push_back({"every effect, size and colour", document({everyEffect})});
    cases.push_back(
        {"sender prefix", withSenderPrefix(document({{{u"how are you?", kArial}}}), u"alice",
                                           fmt(u"Arial", 0, 20, RgbColor{128, 128, 205}, true))});
    // The first two pieces share a format, so no format change marks the border between them. The
    // case holds only if the built document and the one read back divide their runs alike.
    cases.push_back({"japanese", document({{{u"taro: ", kGothic},
                                            {u"こんにちは、ソフト表示～ｱｲｳ", kGothic},
                                            {u" and ascii", kArial}}})});
    cases.push_back({"chinese", document({{{u"你好，中文€", kSimSun}}, {{u"第二段", kSimSun}}})});
    cases.push_back({"characters outside the font's code page",
                     document({{{u"中文 😀 ¥ Ελλάδα", kArial}, {u"한국어 ¥", kGothic}}})});
    cases.push_back(
        {"CJK in a Latin font after a CJK font",
         document({{{u"日本", kGothic}, {u"中文 and 한국", kArial}, {u"語", kSimSun}}})});
    cases.push_back({"characters that are RTF syntax",
                     document({{{u"{\\rtf1} \\par ; \t tab\u2028line", kArial}}})});
    cases.push_back({"latin text", document({{{u"café crème naïve", kArial}}})});
    // Every paragraph ends in \par, so the empty one at the end checks that the reader neither
    // drops the last paragraph nor adds one after it.
    cases.push_back(
        {"empty paragraphs", document({{{u"first", kArial}}, {}, {{u"third", kSimSun}}, {}})});
    // One paragraph without runs must stay distinct from the "empty" case, which has no
    // paragraphs.
    cases.push_back({"only an empty paragraph", document({{}})});
    cases.push_back({"face with syntax in its name",
                     document({{{u"x", fmt(u"Odd;Face{}", 0, 20, std::nullopt)}}})});
    return cases;
}

} // namespace

TEST(RtfRoundTrip, ReaderGivesBackWhatTheWriterWrote)
{
    for (const RoundTrip& c : roundTrips()) {
        // The language picks the header's code page: 936 for 0, 1252 for 1 and 932 for 2. The
        // document read back must not depend on it.
        for (int language : {0, 1, 2}) {
            const std::string rtf = writeRtf(c.doc, rtfWriteOptionsForUiLanguage(language));
            const std::optional<RichDocument> back = readRtf(rtf);
            // An assertion, because the next line dereferences the result; a failure here ends the
            // test and the remaining cases do not run.
            ASSERT_TRUE(back) << c.name;
            EXPECT_EQ(*back, c.doc) << c.name << " in language " << language << "\n" << rtf;
        }
    }
}

TEST(RtfRoundTrip, ManyFontsAndColoursKeepTheirOwnEntries)
{
    RichDocument doc;
    doc.paragraphs.emplace_back();
    // Every run has the same text, so only its format tells it apart: 40 faces and 40 shades of
    // red, with the charset alternating.
    for (int i = 0; i < 40; ++i) {
        // The last character runs from 'A' to 'h' and passes through punctuation on the way: i =
        // 27 gives 65 + 27 = 92, a backslash, which the font table has to escape.
        const std::u16string face = u"Face" + std::u16string(1, static_cast<char16_t>(u'A' + i));
        appendText(doc.paragraphs[0], u"t",
                   fmt(face, i % 2 ? kShiftJisCharset : kAnsiCharset, 20,
                       RgbColor{static_cast<std::uint8_t>(i), 0, 0}));
    }
    const std::optional<RichDocument> back = readRtf(writeRtf(doc));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, doc);
}

} // namespace norvelo
