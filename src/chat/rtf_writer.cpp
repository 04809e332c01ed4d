// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_writer.h"

#include "chat/rtf_codepage.h"

#include <cstdio>
#include <new>
#include <vector>

namespace norvelo {

namespace {

// Turns a chat document into RTF in two passes: the first gathers the fonts and colours of every
// run, the second writes the header, both tables and then the paragraphs. Table positions serve as
// the \f and \cf numbers in the body, so the tables must be complete before the header goes out.
// Between runs only the differences in format are written, measured against fields that mirror
// what a reader has in force. Text passes through one escaping routine, which the font names
// share.
int languageForCharset(int charset, int fallback)
{
    switch (charset) {
    case kShiftJisCharset:
        return 1041;
    case kHangulCharset:
        return 1042;
    case kGb2312Charset:
        return 2052;
    case kChineseBig5Charset:
        return 1028;
    default:
        return fallback;
    }
}

bool isDoubleByteCharset(int charset)
{
    return charset == kShiftJisCharset || charset == kHangulCharset || charset == kGb2312Charset ||
           charset == kChineseBig5Charset;
}

// Face and charset together identify an entry: one face used with two charsets gets two entries,
// because each carries its own \fcharset.
struct FontEntry {
    std::u16string face;
    int charset = 0;
};

// One writer serves one document: the tables, the output and the tracked format all carry over
// from call to call, and write() moves the output away at the end.
class RtfWriter {
public:
    explicit RtfWriter(const RtfWriteOptions& options)
        : m_options(options)
    {}

    std::string write(const RichDocument& document);

private:
    // A charset without a code page of its own falls back to the one announced by \ansicpg, so the
    // bytes written agree with what a reader assumes.
    int codePageOf(int charset) const
    {
        return codePageForCharset(charset).value_or(m_options.ansiCodePage);
    }
    int fontIndex(const CharFormat& format);
    int colorIndex(const std::optional<RgbColor>& color);
    void collectTables(const RichDocument& document);

    void word(const char* name);
    void word(const char* name, long value);
    void literal(char c);
    void hexByte(unsigned char byte);
    void text(std::u16string_view text, int codePage, bool faceName = false);
    void character(std::u16string_view character, int codePage);
    void formatChanges(const CharFormat& format);

    RtfWriteOptions m_options;
    CodePageConverter m_converter;
    std::vector<FontEntry> m_fonts;
    std::vector<RgbColor> m_colors;
    std::string m_out;
    // True while the output ends in a control word, which a following letter, digit or space would
    // otherwise join or be swallowed by.
    bool m_needDelimiter = false;

    // What the reader has in force at the current position.
    int m_font = -1;
    // The -1 here and in m_font matches no real value, so the first run states its font and its
    // first positive size.
    int m_halfPoints = -1;
    int m_color = 0;
    int m_language = 0;
    int m_languageFe = 0;
    int m_doubleByteFont = -1;     // the \dbch\af font; -1 until a run names one
    bool m_doubleByteText = false; // \dbch is the kind of the text that follows
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
};

// Finds or appends. After collectTables has run, every format in the document is found, so the
// body never names a font missing from the table already written.
int RtfWriter::fontIndex(const CharFormat& format)
{
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].face == format.face && m_fonts[i].charset == format.charset)
            return static_cast<int>(i);
    m_fonts.push_back(FontEntry{format.face, format.charset});
    return static_cast<int>(m_fonts.size() - 1);
}

// Numbers start at 1 because entry 0 of the written table is the empty, automatic colour. With red
// and blue collected in that order, blue gives 2 and no colour gives 0.
int RtfWriter::colorIndex(const std::optional<RgbColor>& color)
{
    if (!color)
        return 0;
    for (std::size_t i = 0; i < m_colors.size(); ++i)
        if (m_colors[i] == *color)
            return static_cast<int>(i + 1);
    m_colors.push_back(*color);
    return static_cast<int>(m_colors.size());
}

void RtfWriter::collectTables(const RichDocument& document)
{
    for (const Paragraph& paragraph : document.paragraphs) {
        for (const TextRun& run : paragraph.runs) {
            fontIndex(run.format);
            colorIndex(run.format.color);
        }
    }
    // \deff0 and the empty-document path both need an entry 0, even when there are no runs.
    if (m_fonts.empty())
        m_fonts.push_back(FontEntry{});
}

void RtfWriter::word(const char* name)
{
    m_out.push_back('\\');
    m_out.append(name);
    m_needDelimiter = true;
}

// The delimiter stays pending after the number too: \f0 followed by the text 12 must become "\f0
// 12", not \f012.
void RtfWriter::word(const char* name, long value)
{
    word(name);
    m_out.append(std::to_string(value));
}

void RtfWriter::literal(char c)
{
    // A reader consumes one space after a control word, so this space is not shown; a space that
    // belongs to the text follows as a second one.
    if (m_needDelimiter)
        m_out.push_back(' ');
    m_needDelimiter = false;
    m_out.push_back(c);
}

void RtfWriter::hexByte(unsigned char byte)
{
    // Room for the backslash, the apostrophe, two digits and the terminating null. The fixed two
    // digits mean no delimiter is needed afterwards.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\'%02x", byte);
    m_out.append(hex);
    m_needDelimiter = false;
}

void RtfWriter::character(std::u16string_view ch, int codePage)
{
    // A code page may map a character to a look-alike (a yen sign to the backslash byte); only
    // bytes that read back as the same character are used.
    if (auto bytes = m_converter.encode(codePage, ch)) {
        if (m_converter.decode(codePage, *bytes) == ch) {
            for (char b : *bytes)
                hexByte(static_cast<unsigned char>(b));
            return;
        }
    }
    for (char16_t unit : ch) {
        word("u", unit > 0x7FFF ? static_cast<long>(unit) - 0x10000 : static_cast<long>(unit));
        m_out.push_back('?');
        m_needDelimiter = false;
    }
}

void RtfWriter::text(std::u16string_view text, int codePage, bool faceName)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\t') {
            word("tab");
        } else if (c == kLineSeparator) {
            word("line");
        } else if (c < 0x20 || c == 0x7F) {
            // Remaining control characters are dropped, raw line ends among them; paragraph breaks
            // come from the document's structure instead.
            continue;
        } else if (faceName && c == u';') {
            hexByte(';'); // a bare ';' would end the font table entry
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            m_out.push_back('\\');
            m_out.push_back(static_cast<char>(c));
            m_needDelimiter = false;
        } else if (c < 0x80) {
            literal(static_cast<char>(c));
        } else {
            // A valid surrogate pair goes to character() whole, so that the code page sees one
            // character; a lone surrogate goes by itself.
            std::size_t length = 1;
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] < 0xE000)
                length = 2;
            character(text.substr(i, length), codePage);
            i += length - 1;
        }
    }
}

// Writes only what differs from the previous run. Going from Latin font 0 to Shift-JIS font 1
// gives \lang1041\langfe1041\dbch\af1\f1, and going back gives \lang1033\dbch\af0\loch\f0 when the
// default language is 1033. Each tracked field must be updated along with its word, or later runs
// would be compared with a stale state.
void RtfWriter::formatChanges(const CharFormat& format)
{
    const int color = colorIndex(format.color);
    if (color != m_color)
        word("cf", color);
    m_color = color;
    const int language = languageForCharset(format.charset, m_options.defaultLanguage);
    if (language != m_language)
        word("lang", language);
    m_language = language;
    if (format.bold != m_bold)
        word(format.bold ? "b" : "b0");
    m_bold = format.bold;
    if (format.italic != m_italic)
        word(format.italic ? "i" : "i0");
    m_italic = format.italic;
    if (format.underline != m_underline)
        word(format.underline ? "ul" : "ulnone");
    m_underline = format.underline;
    const int font = fontIndex(format);
    // Word processors show CJK text in their East Asian font, which follows \dbch\af; a run in a
    // CJK font says so, and a run after it returns to Latin text.
    // Once a document has named an East Asian font, every later run names its own, so that CJK
    // characters in a Latin font's run are not shown in the earlier CJK font.
    if (isDoubleByteCharset(format.charset)) {
        if (language != m_languageFe)
            word("langfe", language);
        m_languageFe = language;
        if (font != m_doubleByteFont || !m_doubleByteText) {
            word("dbch");
            word("af", font);
        }
        m_doubleByteFont = font;
        m_doubleByteText = true;
    } else if (m_doubleByteFont >= 0 && (font != m_doubleByteFont || m_doubleByteText)) {
        if (font != m_doubleByteFont) {
            word("dbch");
            word("af", font);
        }
        word("loch");
        m_doubleByteFont = font;
        m_doubleByteText = false;
    }
    if (font != m_font)
        word("f", font);
    m_font = font;
    // A size of zero or less means none is given, so no \fs is written and the tracked size is
    // left alone.
    if (format.halfPoints > 0 && format.halfPoints != m_halfPoints)
        word("fs", format.halfPoints);
    if (format.halfPoints > 0)
        m_halfPoints = format.halfPoints;
}

std::string RtfWriter::write(const RichDocument& document)
{
    collectTables(document);
    // The header declares these defaults through \deflang and \deflangfe, so runs in the same
    // language need no word of their own. Without an East Asian default the tracked value is 0,
    // and the first CJK run writes \langfe.
    m_language = m_options.defaultLanguage;
    m_languageFe = m_options.defaultLanguageFe;

    m_out.push_back('{');
    word("rtf", 1);
    word("ansi");
    word("ansicpg", m_options.ansiCodePage);
    word("deff", 0);
    word("deflang", m_options.defaultLanguage);
    if (m_options.defaultLanguageFe != 0)
        word("deflangfe", m_options.defaultLanguageFe);

    m_out.push_back('{');
    word("fonttbl");
    for (std::size_t i = 0; i < m_fonts.size(); ++i) {
        m_out.push_back('{');
        word("f", static_cast<long>(i));
        word("fnil");
        word("fcharset", m_fonts[i].charset);
        // This space ends \fcharset. Clearing the flag keeps literal() from adding a second one,
        // which would become part of the font name.
        m_out.push_back(' ');
        m_needDelimiter = false;
        text(std::u16string_view(m_fonts[i].face).substr(0, kMaxFaceUnits),
             codePageOf(m_fonts[i].charset), true);
        m_out.append(";}");
        m_needDelimiter = false;
    }
    m_out.append("}\r\n");

    if (!m_colors.empty()) {
        m_out.append("{");
        word("colortbl");
        // The bare semicolon is the automatic colour at index 0, which shifts the collected
        // colours to 1 and up.
        m_out.append(" ;");
        for (const RgbColor& color : m_colors) {
            word("red", color.red);
            word("green", color.green);
            word("blue", color.blue);
            m_out.push_back(';');
        }
        m_out.append("}\r\n");
        m_needDelimiter = false;
    }

    word("viewkind", 4);
    word("uc", 1);
    word("pard");
    for (const Paragraph& paragraph : document.paragraphs) {
        for (const TextRun& run : paragraph.runs) {
            formatChanges(run.format);
            text(run.text, codePageOf(run.format.charset));
        }
        word("par");
        // Readers ignore the line break as text, but it ends \par, so the next paragraph's first
        // character needs no space.
        m_out.append("\r\n");
        m_needDelimiter = false;
    }
    if (document.paragraphs.empty()) {
        CharFormat format;
        // Face and charset are copied from entry 0 so that fontIndex finds it; a new entry added
        // now would come too late for the written table.
        format.face = m_fonts.front().face;
        format.charset = m_fonts.front().charset;
        formatChanges(format);
        m_out.append("\r\n");
    }
    m_out.append("}\r\n");
    return std::move(m_out);
}

} // namespace

// Languages other than 0 and 2 get code page 1252 and no East Asian default, so write() leaves out
// \deflangfe for them.
RtfWriteOptions rtfWriteOptionsForUiLanguage(int uiLanguage)
{
    switch (uiLanguage) {
    case 0:
        return RtfWriteOptions{936, 1033, 2052};
    case 2:
        return RtfWriteOptions{932, 1033, 1041};
    default:
        return RtfWriteOptions{1252, 1033, 0};
    }
}

// Running out of memory gives an empty string, which a successful call never returns, since even
// an empty document produces a header. Any other exception would end the program because of
// noexcept.
std::string writeRtf(const RichDocument& document, const RtfWriteOptions& options) noexcept
{
    try {
        RtfWriter writer(options);
        return writer.write(document);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace norvelo
