// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_reader.h"
#include "chat/rtf_test_print.h"

#include <gtest/gtest.h>

namespace norvelo {

namespace {

// The marker keeps a refused body apart from an accepted one without text, which gives an empty
// string.
std::u16string textOf(std::string_view rtf)
{
    const std::optional<RichDocument> doc = readRtf(rtf);
    return doc ? plainText(*doc) : u"<refused>";
}

// ASSERT_TRUE needs a function returning void, so a refusal is recorded here and an empty document
// is returned. Callers must check the sizes or use at() before they index into the result.
RichDocument read(std::string_view rtf)
{
    std::optional<RichDocument> doc = readRtf(rtf);
    EXPECT_TRUE(doc);
    return doc.value_or(RichDocument{});
}

// A minimal document around a body, with one ANSI font and one colour.
std::string wrap(std::string_view body)
{
    // The space after \fs20 ends that control word, so the body starts directly with its own text.
    // Colour 0 is the empty entry before the first semicolon, and \cf1 is red. The \par added at
    // the end closes the body's last paragraph and does not open another.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
           "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 " +
           std::string(body) + "\\par\r\n}\r\n";
}

// The input is a std::string, not a C string, so that a case can carry a NUL byte.
struct TextCase {
    const char* name;
    std::string rtf;
    std::u16string expected;
};

void expectTexts(const std::vector<TextCase>& cases)
{
    // Some inputs run to thousands of bytes, so a failure prints just the first 300.
    for (const TextCase& c : cases)
        EXPECT_EQ(textOf(c.rtf), c.expected) << c.name << "\n" << c.rtf.substr(0, 300);
}

} // namespace

// As a Japanese Rich Edit streams it: Shift_JIS face name and text as \'hh, a trail byte that is
// the backslash, and a trail byte written as a plain letter, as some writers do.
TEST(RtfReader, ReadsJapaneseRichEditFixture)
{
    // A lead byte has to wait for its trail byte across tokens: \'83 followed by the plain letter
    // e (0x65) makes テ, and \'83\'5c makes ソ without 5c starting a control word. Of the two spaces
    // after \lang1033, the first ends the word and the second is text.
    const RichDocument doc =
        read("{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1033\\deflangfe1041"
             "{\\fonttbl{\\f0\\fnil\\fcharset128 "
             "\\'82\\'6c\\'82\\'72 \\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}"
             "{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}}\r\n"
             "{\\colortbl ;\\red128\\green128\\blue205;\\red0\\green0\\blue0;}\r\n"
             "\\viewkind4\\uc1\\pard\\cf1\\lang1041\\b\\f0\\fs18 taro: \\cf2\\b0 "
             "\\'82\\'b1\\'82\\'f1\\'82\\'c9\\'82\\'bf\\'82\\'cd\\'83\\'5c\\'83e"
             "\\f1\\lang1033  world\\par\r\n"
             "}\r\n");

    // \cf2 and \b0 set the state for the kana. The later \f1 changes face and charset only, so "
    // world" keeps size 18 and black, as the copies below express.
    const CharFormat gothic{u"ＭＳ Ｐゴシック", kShiftJisCharset, 18, RgbColor{0, 0, 0}};
    CharFormat prefix = gothic;
    prefix.bold = true;
    prefix.color = RgbColor{128, 128, 205};
    CharFormat arial = gothic;
    arial.face = u"Arial";
    arial.charset = kAnsiCharset;

    ASSERT_EQ(doc.paragraphs.size(), 1u);
    // The kana arrive as many separate escapes but must end up in one run, because their format
    // does not change.
    const std::vector<TextRun> expected = {
        {u"taro: ", prefix}, {u"こんにちはソテ", gothic}, {u" world", arial}};
    EXPECT_EQ(doc.paragraphs[0].runs, expected);
}

// As a Chinese Rich Edit streams it: GBK face and text, and a DEFAULT_CHARSET font whose bytes
// follow \ansicpg936.
TEST(RtfReader, ReadsChineseRichEditFixture)
{
    const RichDocument doc = read(
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
        "{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fnil\\fcharset1 X;}}\r\n"
        "\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs20\\'c4\\'e3\\'ba\\'c3\\'80\\par\r\n"
        "\\f1\\'d6\\'d0\\'ce\\'c4\\par\r\n"
        "}\r\n");
    ASSERT_EQ(doc.paragraphs.size(), 2u);
    ASSERT_EQ(doc.paragraphs[0].runs.size(), 1u);
    // In code page 936 the byte 80 is a whole character, the euro sign, so it must not wait for a
    // trail byte as c4 and ba do.
    EXPECT_EQ(doc.paragraphs[0].runs[0].text, u"你好€");
    EXPECT_EQ(doc.paragraphs[0].runs[0].format.face, u"宋体");
    EXPECT_EQ(doc.paragraphs[0].runs[0].format.charset, kGb2312Charset);
    EXPECT_FALSE(doc.paragraphs[0].runs[0].format.color); // no \cf: the reader's own colour
    ASSERT_EQ(doc.paragraphs[1].runs.size(), 1u);
    EXPECT_EQ(doc.paragraphs[1].runs[0].text, u"中文");
}

// Every byte is the character its code page gives it, the last one included, and an accent byte
// stays its own character as on Windows.
TEST(RtfReader, DecodesEachCodePageByteAsItsCharacter)
{
    // These bodies end at a brace without \par, so a decoder that holds a byte back to see whether
    // an accent follows must release it there: \'c3 still gives Ă. In the next case \'ec stays
    // U+0301 after the a and is not composed into á.
    expectTexts({
        {"vietnamese, last byte", "{\\rtf1{\\fonttbl{\\f0\\fcharset163 V;}}\\f0 a\\'c3}", u"aĂ"},
        {"vietnamese accent byte", "{\\rtf1{\\fonttbl{\\f0\\fcharset163 V;}}\\f0 a\\'ec}",
         u"a\u0301"},
        {"hebrew", "{\\rtf1{\\fonttbl{\\f0\\fcharset177 H;}}\\f0 \\'e0\\'c0}", u"\u05D0\u05B0"},
        {"cyrillic", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 C;}}\\f0 \\'c0}", u"А"},
        {"korean", "{\\rtf1{\\fonttbl{\\f0\\fcharset129 K;}}\\f0 \\'c7\\'d1}", u"한"},
        {"traditional chinese", "{\\rtf1{\\fonttbl{\\f0\\fcharset136 T;}}\\f0 \\'a4\\'a4}", u"中"},
    });
}

TEST(RtfReader, UnicodeCharactersSkipTheirFallbacks)
{
    expectTexts({
        {"one fallback byte", wrap("\\u8364?x"), u"€x"},
        {"a double-byte fallback", wrap("\\uc2\\u26085\\'93\\'fa!"), u"日!"},
        {"no fallback", wrap("\\uc0\\u8364 x"), u"€x"},
        {"negative value", wrap("\\u-3913?"), u"\uF0B7"},
        {"a control word counts as one", wrap("\\u8364\\tab x"), u"€x"},
        {"a brace ends the fallback", wrap("{\\uc3\\u8364}abc"), u"€abc"},
        {"\\uc is scoped to its group", wrap("{\\uc2\\u8364??}\\u8364??"), u"€€?"},
        {"surrogate pair", wrap("\\u-10179?\\u-8704?"), u"😀"},
        {"lone surrogate", wrap("\\u-10179?x"), u"\uFFFDx"},
        {"face name in \\u", "{\\rtf1{\\fonttbl{\\f0\\fcharset0 \\u23435?\\u20307?;}}\\f0 a}",
         u"a"},
    });
    // The text alone cannot show how the face name was read, so the same input is read again:
    // 23435 is 宋 and 20307 is 体, with the question marks skipped as fallbacks.
    const RichDocument doc = read("{\\rtf1{\\fonttbl{\\f0\\fcharset0 \\u23435?\\u20307?;}}\\f0 a}");
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    EXPECT_EQ(doc.paragraphs[0].runs[0].format.face, u"宋体");
}

TEST(RtfReader, SkipsWhatTheChatDoesNotShow)
{
    // \bin4 takes the next four bytes by count, so "}}{{" neither closes nor opens a group and the
    // brace after it ends the picture. A \par within a footnote becomes a space, which keeps the
    // surrounding sentence in one paragraph. A backslash before a line end acts as \par, whereas
    // \line gives U+2028 inside the paragraph. The optional hyphen \- leaves no character.
    expectTexts({
        {"ignorable destination", wrap("a{\\*\\generator Riched20 5.50;}b"), u"ab"},
        {"unknown ignorable destination", wrap("a{\\*\\zzz {nested} text}b"), u"ab"},
        {"picture with hex data", wrap("a{\\pict\\wmetafile8\\picw100 0102ff}b"), u"ab"},
        {"picture with binary braces", wrap("a{\\pict\\bin4 }}{{}b"), u"ab"},
        {"object and its result",
         wrap("a{\\object\\objemb{\\*\\objclass Paint}"
              "{\\*\\objdata 01050000}{\\result{\\pict 00}}}b"),
         u"ab"},
        {"field shows its result as text",
         wrap("a{\\field{\\*\\fldinst{HYPERLINK \"file:///etc/passwd\"}}{\\fldrslt{\\ul link}}}b"),
         u"alinkb"},
        {"unstarred field instruction", wrap("a{\\field{\\fldinst HYPERLINK x}{\\fldrslt c}}b"),
         u"acb"},
        {"info and stylesheet", wrap("a{\\info{\\author x}}{\\stylesheet{\\s0 Normal;}}b"), u"ab"},
        {"header and footer", wrap("a{\\header h}{\\footer f}b"), u"ab"},
        {"footnote text stays in its paragraph",
         wrap("see{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} note\\par}."),
         u"see note ."},
        {"hidden text", wrap("a\\v secret\\v0 b"), u"ab"},
        {"unknown words", wrap("a\\zzzz12 \\highlight3 \\cb2 b"), u"ab"},
        {"special characters",
         wrap("\\lquote q\\rquote \\ldblquote\\rdblquote\\bullet\\endash\\emdash\\~\\_\\-x"),
         u"‘q’“”•–—\u00A0\u2011x"},
        {"tabs, line breaks and paragraphs", wrap("a\\tab b\\line c\\par d\\\r\ne"),
         u"a\tb\u2028c\nd\ne"},
        {"control characters are not text", wrap("a\\u1?\\u127?\\'07b"), u"ab"},
    });
}

TEST(RtfReader, ReadsCharacterFormats)
{
    const RichDocument doc = read(wrap("\\b b\\i bi\\b0\\ul i\\ulnone\\i0\\uldb d\\ul0 "
                                       "\\plain\\cf1\\fs30 red\\cf9 none\\fs2 tiny\\fs9999 big"));
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    const auto& runs = doc.paragraphs[0].runs;
    ASSERT_EQ(runs.size(), 8u);
    EXPECT_TRUE(runs[0].format.bold && !runs[0].format.italic);
    EXPECT_TRUE(runs[1].format.bold && runs[1].format.italic);
    EXPECT_TRUE(!runs[2].format.bold && runs[2].format.italic && runs[2].format.underline);
    EXPECT_TRUE(!runs[3].format.italic && runs[3].format.underline);
    EXPECT_EQ(runs[3].text, u"d");
    // \plain resets everything to the RTF defaults; the \deff font stays.
    EXPECT_EQ(runs[4].format, (CharFormat{u"Arial", 0, 30, RgbColor{255, 0, 0}}));
    EXPECT_EQ(runs[4].text, u"red");
    EXPECT_FALSE(runs[5].format.color); // index beyond the table
    // Sizes out of range are moved to the nearest limit instead of being ignored: \fs2 goes up to
    // the minimum and \fs9999 down to the maximum.
    EXPECT_EQ(runs[6].format.halfPoints, kMinRtfHalfPoints);
    EXPECT_EQ(runs[7].format.halfPoints, kMaxRtfHalfPoints);
}

TEST(RtfReader, UnknownFontTakesTheDefaultFontThenTheOptions)
{
    // Font 7 is not in the table, so \deff0 supplies Arial.
    RichDocument doc = read(wrap("\\f7 x"));
    EXPECT_EQ(doc.paragraphs.at(0).runs.at(0).format.face, u"Arial");

    RtfReadOptions options;
    options.defaultFormat.face = u"Noto Sans CJK JP";
    options.fallbackCodePage = 932;
    // With no font table, \deff or \ansicpg in the input, both the face and the code page come
    // from the options; under 932 the bytes 82 a0 are あ.
    doc = readRtf("{\\rtf1\\f3 \\'82\\'a0}", options).value();
    EXPECT_EQ(doc.paragraphs.at(0).runs.at(0).format.face, u"Noto Sans CJK JP");
    EXPECT_EQ(doc.paragraphs.at(0).runs.at(0).text, u"あ");
}

TEST(RtfReader, FlatFontTableEntries)
{
    // The entries have no groups of their own, so the semicolon alone separates them. Charset 128
    // must stay with font 1, and the lookup goes by number: "a" is in \f1 and comes first in the
    // text.
    const RichDocument doc =
        read("{\\rtf1{\\fonttbl\\f0\\froman Times;\\f1\\fcharset128 Gothic;}\\f1 a\\f0 b}");
    ASSERT_EQ(doc.paragraphs.at(0).runs.size(), 2u);
    EXPECT_EQ(doc.paragraphs[0].runs[0].format.face, u"Gothic");
    EXPECT_EQ(doc.paragraphs[0].runs[0].format.charset, kShiftJisCharset);
    EXPECT_EQ(doc.paragraphs[0].runs[1].format.face, u"Times");
}

TEST(RtfReader, TrailingParagraphMarksAreParagraphsOnlyWhenEmptyOnesFollowText)
{
    EXPECT_EQ(read(wrap("a")).paragraphs.size(), 1u);
    // wrap adds its own \par, so this input has two in a row. The first ends "a" and the second
    // ends an empty paragraph, which is kept. Without text or \par, as in the last check, there is
    // no paragraph at all.
    EXPECT_EQ(read(wrap("a\\par\r\n")).paragraphs.size(), 2u);
    EXPECT_EQ(read("{\\rtf1 a}").paragraphs.size(), 1u);
    EXPECT_TRUE(read("{\\rtf1\\pard}").paragraphs.empty());
}

TEST(RtfReader, BodyThatIsNotRtfIsPlainText)
{
    RtfReadOptions options;
    options.defaultFormat.face = u"Sans";
    // Without the RTF opening, braces and \b are literal text. The \r\n counts as one break and
    // the final \n opens no third paragraph. The byte e9 still goes through a code page and
    // becomes é.
    const RichDocument doc = readRtf("hello {\\b}\r\nw\xe9rld\n", options).value();
    ASSERT_EQ(doc.paragraphs.size(), 2u);
    EXPECT_EQ(plainText(doc), u"hello {\\b}\nwérld");
    EXPECT_EQ(doc.paragraphs[0].runs[0].format, options.defaultFormat);
}

TEST(RtfReader, RefusesMoreThanAChatMessageCarries)
{
    std::string rtf = "{\\rtf1 ";
    // The opening takes 7 bytes and the closing brace 1, so the text is kMaxRtfBytes - 8
    // characters and the whole is exactly at the limit.
    rtf.append(kMaxRtfBytes - rtf.size() - 1, 'a');
    rtf.push_back('}');
    ASSERT_EQ(rtf.size(), kMaxRtfBytes);
    ASSERT_TRUE(readRtf(rtf));
    EXPECT_EQ(plainText(*readRtf(rtf)).size(), kMaxRtfBytes - 8);
    // The limit counts raw bytes, so even a space after the closing brace makes the body too long.
    rtf.push_back(' ');
    EXPECT_FALSE(readRtf(rtf));
}

// Input a broken or hostile peer may send: each gives a document, with what can be read of it.
TEST(RtfReader, SurvivesHostileInput)
{
    const std::string deep =
        "{\\rtf1 a" + std::string(16000, '{') + "deep" + std::string(16000, '}') + "b}";
    // The outer group is a level too, so kMaxRtfGroupDepth - 1 inner braces just reach the limit.
    // One more hides the innermost text, but the braces must still be counted there, or the "b"
    // after them would be lost.
    const std::string atTheLimit = "{\\rtf1 a" + std::string(kMaxRtfGroupDepth - 1, '{') + "c" +
                                   std::string(kMaxRtfGroupDepth - 1, '}') + "b}";
    const std::string beyondTheLimit = "{\\rtf1 a" + std::string(kMaxRtfGroupDepth, '{') + "c" +
                                       std::string(kMaxRtfGroupDepth, '}') + "b}";
    // Only the text is checked for these two inputs: characters must survive even if their font or
    // colour entry was not stored.
    std::string manyFonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 400; ++i)
        manyFonts += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
    manyFonts += "}\\f300 x\\f255 y}";
    std::string manyColours = "{\\rtf1{\\colortbl ";
    for (int i = 0; i < 400; ++i)
        manyColours += "\\red1;";
    manyColours += "}\\cf300 x}";

    expectTexts({
        {"deep nesting", deep, u"ab"},
        {"nesting at the depth limit", atTheLimit, u"acb"},
        {"nesting beyond the depth limit", beyondTheLimit, u"ab"},
        {"huge parameters",
         wrap("\\fs99999999999999999999 a\\cf4294967296 b\\f-2147483649 c\\u99999999999?d"
              "\\uc99999999 \\u8364 efgh" +
              std::string(20, 'i')),
         u"abcd€" + std::u16string(8, u'i')},
        {"a word longer than any word", wrap("a\\" + std::string(5000, 'b') + "12 c"), u"ac"},
        {"truncated in the font table", "{\\rtf1\\ansi{\\fonttbl{\\f0 Ari", u""},
        {"truncated in a hex escape", "{\\rtf1 hello\\'8", u"hello"},
        {"truncated after a backslash", "{\\rtf1 abc\\", u"abc"},
        {"truncated in a double-byte character", "{\\rtf1\\ansicpg932 x\\'82", u"x\uFFFD"},
        {"truncated in \\u", "{\\rtf1 x\\u-", u"x"},
        {"unbalanced closing braces", "{\\rtf1 a}}}b", u"a"},
        {"unbalanced opening braces", "{\\rtf1 a{{{b", u"ab"},
        {"\\bin longer than the input", "{\\rtf1 a{\\pict\\bin4294967295 xx}b}", u"a"},
        {"\\bin with a negative length", "{\\rtf1 a\\bin-5 b}", u"ab"},
        {"bad hex escape", wrap("a\\'zzb\\'4"), u"azzb"},
        {"invalid double-byte sequence", "{\\rtf1\\ansicpg932 \\'ff\\'82\\'a0}", u"\uFFFDあ"},
        {"unknown code pages", "{\\rtf1\\ansicpg65001{\\fonttbl{\\f0\\cpg99999 F;}}\\f0 \\'e9}",
         u"é"},
        {"NUL bytes", std::string("{\\rtf1 a\0b}", 11), u"ab"},
        {"too many fonts", manyFonts, u"xy"},
        {"too many colours", manyColours, u"x"},
        {"a star in the top group", "{\\rtf1 \\*\\zz hidden}", u""},
        {"nothing but the opening", "{\\rtf", u""},
    });
    // A face name longer than a face field is cut.
    const RichDocument doc = read("{\\rtf1{\\fonttbl{\\f0 " + std::string(300, 'n') + ";}}\\f0 x}");
    EXPECT_EQ(doc.paragraphs.at(0).runs.at(0).format.face.size(), kMaxFaceUnits);
}

// Word processors give CJK text its own font, size and effects with associated properties: after
// \\dbch they describe double-byte characters, after \\rtlch and \\ltrch right-to-left ones, and
// the ordinary properties belong to the kind of text named last.
TEST(RtfReader, DoubleByteTextTakesItsAssociatedProperties)
{
    // The document's code page is 1252, so \'82\'a0 can become あ only through charset 128 of font
    // 13.
    const std::string head =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}"
        "{\\f13\\fnil\\fcharset128 Mincho;}}\\pard\\plain ";
    const CharFormat times{u"Times", kAnsiCharset, 24, std::nullopt};
    // The format is taken by value, so the base stays unchanged and passes on its colour and
    // underline.
    auto with = [](CharFormat f, std::u16string face, int charset, int halfPoints, bool bold,
                   bool italic) {
        f.face = std::move(face);
        f.charset = charset;
        f.halfPoints = halfPoints;
        f.bold = bold;
        f.italic = italic;
        return f;
    };
    const CharFormat mincho = with(times, u"Mincho", kShiftJisCharset, 24, false, false);
    struct Case {
        const char* name;
        std::string body;
        std::vector<TextRun> runs;
    };
    // The kind is decided per character: in the second case あ takes font 13, size 32, bold and
    // italic, and the "b" after it returns to Times with no control word between them. In the
    // first case \dbch is named last, so the ordinary \f13 applies to the kana, and their bold
    // comes from \b, since \ab follows \rtlch. In the third, あ shares a run with x because only
    // right-to-left properties were set.
    const std::vector<Case> cases = {
        {"double-byte run as one word processor writes it",
         "{\\rtlch\\fcs1 \\af0\\afs24 \\ltrch\\fcs0 \\fs24\\hich\\af0\\dbch\\af13\\loch\\f0 Hi }"
         "{\\rtlch\\fcs1 \\ab\\af0 \\ltrch\\fcs0 \\b\\fs24\\loch\\af0\\hich\\af0\\dbch\\f13 "
         "\\'82\\'a0\\'82\\'a2}",
         {{u"Hi ", times}, {u"あい", with(times, u"Mincho", kShiftJisCharset, 24, true, false)}}},
        {"associated size and effects for CJK inside Latin text",
         "\\f0\\fs24\\dbch\\af13\\afs32\\ab\\ai\\loch a\\u12354?b",
         {{u"a", times},
          {u"あ", with(times, u"Mincho", kShiftJisCharset, 32, true, true)},
          {u"b", times}}},
        {"associated properties of right-to-left text change nothing",
         "\\f0\\fs24{\\rtlch\\ab\\ai\\afs40\\af13\\ltrch x\\u12354?}",
         {{u"xあ", times}}},
        {"without associated properties CJK takes the ordinary ones",
         "\\f13\\fs24\\b \\'82\\'a0x",
         {{u"あx", with(mincho, u"Mincho", kShiftJisCharset, 24, true, false)}}},
        {"plain forgets them", "\\dbch\\af13\\ab\\loch\\plain\\fs24\\u12354?", {{u"あ", times}}},
    };
    for (const Case& c : cases) {
        const RichDocument doc = read(head + c.body + "\\par}");
        // A wrong paragraph count ends the whole test, since the next line indexes the first
        // paragraph; a wrong run list lets the remaining cases go on.
        ASSERT_EQ(doc.paragraphs.size(), 1u) << c.name;
        EXPECT_EQ(doc.paragraphs[0].runs, c.runs) << c.name;
    }
}

} // namespace norvelo
