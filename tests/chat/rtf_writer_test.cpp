// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_writer.h"

#include <gtest/gtest.h>

namespace norvelo {

namespace {

CharFormat format(std::u16string face, int charset = kAnsiCharset)
{
    CharFormat f;
    f.face = std::move(face);
    f.charset = charset;
    f.color = RgbColor{0, 0, 0};
    return f;
}

CharFormat prefixFormat(CharFormat base)
{
    base.bold = true;
    base.color = RgbColor{128, 128, 205};
    return base;
}

RichDocument oneRun(std::u16string text, const CharFormat& f)
{
    RichDocument doc;
    doc.paragraphs.emplace_back();
    appendText(doc.paragraphs.back(), text, f);
    return doc;
}

} // namespace

// The shape a Rich Edit control streams: header, font and colour tables, \viewkind4\uc1\pard,
// format words only where they change, and \par with CRLF after every paragraph.
TEST(RtfWriter, WritesTheRichEditShape)
{
    const CharFormat base = format(u"Arial");
    RichDocument content;
    content.paragraphs.resize(2);
    appendText(content.paragraphs[0], u"hi {x}\\\t", base);
    CharFormat italic = base;
    italic.italic = true;
    appendText(content.paragraphs[1], u"second", italic);
    const RichDocument doc = withSenderPrefix(content, u"alice", prefixFormat(base));

    EXPECT_EQ(writeRtf(doc, rtfWriteOptionsForUiLanguage(1)),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
              "{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
              "{\\colortbl ;\\red128\\green128\\blue205;\\red0\\green0\\blue0;}\r\n"
              "\\viewkind4\\uc1\\pard\\cf1\\b\\f0\\fs20 alice: "
              "\\cf2\\b0 hi \\{x\\}\\\\\\tab\\par\r\n"
              "\\i second\\par\r\n"
              "}\r\n");
}

TEST(RtfWriter, JapaneseHeaderFontTableAndDoubleByteText)
{
    const CharFormat gothic = format(u"ＭＳ Ｐゴシック", kShiftJisCharset);
    const std::string rtf =
        writeRtf(oneRun(u"こんにちは", gothic), rtfWriteOptionsForUiLanguage(2));
    EXPECT_TRUE(rtf.starts_with(
        "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1033\\deflangfe1041"
        "{\\fonttbl{\\f0\\fnil\\fcharset128 "
        "\\'82\\'6c\\'82\\'72 \\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\r\n"))
        << rtf;
    EXPECT_NE(rtf.find("\\lang1041\\dbch\\af0\\f0\\fs20\\'82\\'b1\\'82\\'f1\\'82\\'c9\\'82\\'bf\\'"
                       "82\\'cd\\par"),
              std::string::npos)
        << rtf;
}

TEST(RtfWriter, ChineseHeaderAndGbkText)
{
    const std::string rtf =
        writeRtf(oneRun(u"你好", format(u"宋体", kGb2312Charset)), rtfWriteOptionsForUiLanguage(0));
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
                                "{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"))
        << rtf;
    EXPECT_NE(rtf.find("\\lang2052\\dbch\\af0\\f0\\fs20\\'c4\\'e3\\'ba\\'c3\\par"),
              std::string::npos)
        << rtf;
}

// A character goes as \'hh only when the font's code page holds it and gives it back unchanged;
// everything else goes as \uN (negative above 32767) with '?' for readers without Unicode.
TEST(RtfWriter, ChoosesCodePageBytesOrUnicodePerCharacter)
{
    struct Case {
        std::u16string text;
        int charset;
        std::string expected;
    };
    const Case cases[] = {
        {u"café", kAnsiCharset, "caf\\'e9"},
        {u"中", kAnsiCharset, "\\u20013?"},
        {u"\uF0B7", kAnsiCharset, "\\u-3913?"},
        {u"😀", kShiftJisCharset, "\\u-10179?\\u-8704?"},
        // The code page maps the yen sign to the backslash byte; that would read back wrong.
        {u"¥", kShiftJisCharset, "\\u165?"},
        {u"ソ", kShiftJisCharset, "\\'83\\'5c"},
        {u"€", kGb2312Charset, "\\'80"},
        {u"日", kDefaultCharset, "\\'93\\'fa"}, // DEFAULT_CHARSET follows \ansicpg932
    };
    for (const Case& c : cases) {
        const std::string rtf =
            writeRtf(oneRun(c.text, format(u"F", c.charset)), rtfWriteOptionsForUiLanguage(2));
        EXPECT_NE(rtf.find("\\fs20" + (c.expected[0] == '\\' ? "" : std::string(" ")) + c.expected +
                           "\\par"),
                  std::string::npos)
            << rtf;
    }
}

TEST(RtfWriter, OutputIsSevenBitAscii)
{
    RichDocument doc = oneRun(u"ｱ日本 ümlaut 😀 中文", format(u"ＭＳ ゴシック", kShiftJisCharset));
    appendText(doc.paragraphs[0], u"ελληνικά", format(u"Arial"));
    const std::string rtf = writeRtf(doc, rtfWriteOptionsForUiLanguage(2));
    for (char c : rtf)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << rtf;
}

// The run in a CJK font is also marked double-byte with that font and its East Asian language, so
// that word processors show it in that font; the Latin run after it returns to Latin text.
TEST(RtfWriter, WritesOneFontEntryPerFaceAndCharsetAndOneColourPerColour)
{
    RichDocument doc;
    doc.paragraphs.emplace_back();
    CharFormat red = format(u"Arial");
    red.color = RgbColor{255, 0, 0};
    CharFormat autoColour = format(u"Arial", kShiftJisCharset);
    autoColour.color.reset();
    appendText(doc.paragraphs[0], u"a", red);
    appendText(doc.paragraphs[0], u"b", autoColour);
    appendText(doc.paragraphs[0], u"c", red);
    const std::string rtf = writeRtf(doc);
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset128 Arial;}}"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\cf1\\f0\\fs20 a\\cf0\\lang1041\\langfe1041\\dbch\\af1\\f1 b"
                       "\\cf1\\lang1033\\dbch\\af0\\loch\\f0 c\\par"),
              std::string::npos)
        << rtf;
}

TEST(RtfWriter, FaceNameCannotEndItsFontEntryEarly)
{
    const std::string rtf = writeRtf(oneRun(u"x", format(u"A;B}")));
    EXPECT_NE(rtf.find("{\\f0\\fnil\\fcharset0 A\\'3bB\\};}"), std::string::npos) << rtf;
}

} // namespace norvelo
