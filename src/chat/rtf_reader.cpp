// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_reader.h"

#include "chat/rtf_codepage.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace norvelo {

namespace {

// Control words longer than this are not words we know; RTF itself allows 32 letters.
constexpr std::size_t kMaxWordLetters = 32;
// Bytes of a face name kept before decoding; enough for kMaxFaceUnits in any code page.
constexpr std::size_t kMaxFaceBytes = 4 * kMaxFaceUnits;
// 24 half-points are 12 points, RTF's own default size. It applies until \fs is given and when \fs
// has no positive number, so CharFormat's default of 20 does not reach RTF text.
constexpr int kRtfDefaultHalfPoints = 24;

// What the text and control words of a group mean. The value belongs to the group, is copied to
// groups opened inside it and ends when the group closes.
enum class Destination {
    Body, // shown text
    Skip, // read past: structure and \bin only
    FontTable,
    FontEntry,
    ColorTable,
};

// Which kind of character a run of text is made of: word processors keep separate fonts, sizes
// and effects for Latin and for double-byte (CJK) text.
enum class Script : std::uint8_t { Latin, DoubleByte, RightToLeft };

// Properties given with \af \afs \ab \ai for a kind of text other than the one that follows;
// -1 where not given, the ordinary property then applying.
struct AssociatedFormat {
    int font = -1;
    int halfPoints = -1;
    int bold = -1;
    int italic = -1;
};

// The character properties of a group. A child group starts with a copy, and closing it brings
// back the parent's, which is how a format stays inside its braces.
struct CharState {
    int font = -1; // -1: the \deff font
    int halfPoints = kRtfDefaultHalfPoints;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool hidden = false;
    // The kind of the text that follows (\loch \hich \dbch), whose format is the ordinary one,
    // and the kind that \af and its siblings describe (the one named last).
    Script textScript = Script::Latin;
    Script associatedScript = Script::Latin;
    AssociatedFormat latin;
    AssociatedFormat doubleByte;
};

struct Group {
    Destination destination = Destination::Body;
    bool fontEntryRoot = false; // the group that holds one font table entry
    bool inFootnote = false;    // paragraph marks of a footnote do not break the text around it
    CharState chars;
    int fallbackChars = 1; // \uc
};

struct Font {
    int number = 0;
    std::u16string face;
    int charset = kAnsiCharset;
    int codePage = 0; // \cpg; 0 when not given
};

// A font entry while it is being read. Name bytes are collected and decoded together, so that
// double-byte characters stay whole and an earlier \fcharset or \cpg of the entry is taken into
// account.
struct FontInProgress {
    Font font;
    std::string nameBytes;
    bool nameDone = false;
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The -1 for any other character lets readControl end a \' escape before its second digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Destinations whose content the chat never shows, including those that carry data (pictures,
// objects, field instructions) rather than text.
constexpr std::string_view kSkippedDestinations[] = {
    "annotation", "atnauthor",    "atnid",
    "bkmkend",    "bkmkstart",    "colorschememapping",
    "datafield",  "datastore",    "do",
    "docvar",     "fldinst",      "filetbl",
    "footer",     "footerf",      "footerl",
    "footerr",    "ftncn",        "ftnsep",
    "ftnsepc",    "generator",    "header",
    "headerf",    "headerl",      "headerr",
    "info",       "latentstyles", "listoverridetable",
    "listtable",  "mmathPr",      "nonshppict",
    "object",     "objdata",      "pgdsctbl",
    "pict",       "private",      "revtbl",
    "rsidtbl",    "shp",          "shpinst",
    "stylesheet", "tc",           "template",
    "themedata",  "txe",          "userprops",
    "xe",         "xmlnstbl",
};

struct SpecialCharacter {
    std::string_view word;
    char16_t unit;
};

// \cell gives a tab, so the cells of a table row stay apart within one paragraph, which \row then
// ends.
constexpr SpecialCharacter kSpecialCharacters[] = {
    {"tab", u'\t'},           {"line", kLineSeparator}, {"cell", u'\t'},
    {"lquote", u'\u2018'},    {"rquote", u'\u2019'},    {"ldblquote", u'\u201C'},
    {"rdblquote", u'\u201D'}, {"bullet", u'\u2022'},    {"endash", u'\u2013'},
    {"emdash", u'\u2014'},    {"enspace", u'\u2002'},   {"emspace", u'\u2003'},
    {"qmspace", u'\u2005'},
};

constexpr std::string_view kUnderlineOn[] = {
    "ul",         "uld",       "uldash",     "uldashd", "uldashdd", "uldb",
    "ulhwave",    "ulldash",   "ulth",       "ulthd",   "ulthdash", "ulthdashd",
    "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave",
};

template <std::size_t N> bool contains(const std::string_view (&words)[N], std::string_view word)
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Ideographs, kana, hangul and the full-width forms: the text that word processors format with
// their double-byte (East Asian) properties. A surrogate pair counts by its high half, so the
// ideographs beyond the first plane go with the rest.
bool isDoubleByteScript(char16_t c)
{
    // The range D840 to D87F holds the high halves for U+20000 to U+2FFFF. An emoji with the high
    // half D83D lies outside it and takes the ordinary format.
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) ||
           (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF) || (c >= 0xD840 && c <= 0xD87F) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// A surrogate without its partner is no character; the window would have to guess at it.
void replaceLoneSurrogates(std::u16string& t)
{
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool high = t[i] >= 0xD800 && t[i] < 0xDC00;
        const bool low = t[i] >= 0xDC00 && t[i] < 0xE000;
        // A whole pair is stepped over. In D83D D83D DE00 the first unit has no partner and is
        // replaced, while the second and third stay as a pair.
        if (high && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000)
            ++i;
        else if (high || low)
            t[i] = u'\uFFFD';
    }
}

// Reads one document in a single pass. read() hands each character to the group stack, to
// readControl or to textByte. The innermost group decides whether text goes to the body, the font
// table, the color table or nowhere. Body bytes wait in m_pending until their format or code page
// changes, a character arrives through unit() or a paragraph ends; they are then decoded and
// appended to m_paragraph. A reader serves one call of read() or readPlainText(), since both move
// the result out.
class RtfReader {
public:
    RtfReader(std::string_view input, const RtfReadOptions& options)
        : m_in(input)
        , m_options(options)
        , m_documentCodePage(options.fallbackCodePage)
    {}

    RichDocument read();
    RichDocument readPlainText();

private:
    Group& group() { return m_groups.back(); }
    bool inDestination(Destination d) const
    {
        return !m_groups.empty() && m_groups.back().destination == d;
    }

    void openGroup();
    void closeGroup();
    void readControl();
    void controlWord(std::string_view word, bool hasParam, int param);
    void bodyWord(std::string_view word, bool hasParam, int param);
    void controlSymbol(char c);
    bool takeFallback();

    // escaped: written as \'hh or \{ \} \\, so never a table's separator.
    void textByte(unsigned char byte, bool escaped = false);
    void unit(char16_t unit);
    void paragraphBreak();
    void flushPending();
    // Each character takes the double-byte format or the other one by its script.
    void appendUnits(std::u16string_view units, const CharFormat& format,
                     const CharFormat& doubleByteFormat);
    void refreshFormat();

    void finishFont();
    const Font* findFont(int number) const;
    int codePageOf(int charset, int cpg) const;

    std::string_view m_in;
    std::size_t m_pos = 0;
    // Held by reference, so the options must outlive the reader.
    const RtfReadOptions& m_options;
    CodePageConverter m_converter;

    std::vector<Group> m_groups;
    std::size_t m_excessDepth = 0; // groups opened beyond kMaxRtfGroupDepth, still open
    bool m_done = false;
    int m_fallbackLeft = 0; // characters still to skip after a \uN

    // Begins as the caller's fallback and follows \ansi, \mac, \pc, \pca and \ansicpg. It applies
    // to fonts that name no usable code page of their own.
    int m_documentCodePage;
    int m_defaultFont = 0;
    std::vector<Font> m_fonts;
    // The font entry being read: \f in the font table starts it and finishFont moves it to
    // m_fonts.
    std::optional<FontInProgress> m_font;
    // Indexed by \cf. An entry without a value is one that gave no components, and text using it
    // keeps the reader's own colour.
    std::vector<std::optional<RgbColor>> m_colors;
    RgbColor m_color;
    bool m_colorGiven = false;

    // Text bytes waiting to be decoded together, so that double-byte characters stay whole.
    std::string m_pending;
    // The code page and formats below are taken with the first waiting byte. They are kept apart
    // from m_format because the formats in force may change before the bytes are decoded.
    int m_pendingCodePage = 0;
    CharFormat m_pendingFormat;
    CharFormat m_pendingDoubleByteFormat;
    // The formats in force, for Latin and for double-byte text, valid while !m_formatDirty.
    CharFormat m_format;
    CharFormat m_doubleByteFormat;
    int m_formatCodePage = 0;
    bool m_formatDirty = true;

    RichDocument m_document;
    Paragraph m_paragraph;
};

RichDocument RtfReader::read()
{
    while (m_pos < m_in.size() && !m_done) {
        const char c = m_in[m_pos++];
        switch (c) {
        case '{':
            m_fallbackLeft = 0;
            openGroup();
            break;
        case '}':
            m_fallbackLeft = 0;
            closeGroup();
            break;
        case '\\':
            readControl();
            break;
        // Line ends in the source only wrap the RTF and are not text. They do not count as
        // fallback characters either.
        case '\r':
        case '\n':
        case '\0':
            break;
        default:
            if (!takeFallback())
                textByte(static_cast<unsigned char>(c));
            break;
        }
    }
    flushPending();
    // Text after the last \par still becomes a paragraph, while a document that ends with \par
    // gets no extra empty one.
    if (!m_paragraph.runs.empty())
        m_document.paragraphs.push_back(std::move(m_paragraph));
    return std::move(m_document);
}

// Reads input that is not RTF: zero bytes are dropped, the rest is decoded in the fallback code
// page, and everything gets the default format.
RichDocument RtfReader::readPlainText()
{
    std::string bytes;
    for (char c : m_in)
        if (c != '\0')
            bytes.push_back(c);
    const std::u16string text = m_converter.decode(m_documentCodePage, bytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            // A CR LF pair is one break: "a", CR, LF, "b" gives two paragraphs, whereas two LFs in
            // a row leave an empty one between them.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            m_document.paragraphs.push_back(std::move(m_paragraph));
            m_paragraph = Paragraph{};
            continue;
        }
        appendUnits(std::u16string_view(&text[i], 1), m_options.defaultFormat,
                    m_options.defaultFormat);
    }
    if (!m_paragraph.runs.empty())
        m_document.paragraphs.push_back(std::move(m_paragraph));
    return std::move(m_document);
}

void RtfReader::openGroup()
{
    // Groups past the limit are only counted, so that their closing braces match up again and the
    // stack stops growing. Their text and control words are ignored while the count is above zero.
    if (m_excessDepth > 0 || m_groups.size() >= kMaxRtfGroupDepth) {
        ++m_excessDepth;
        return;
    }
    if (m_groups.empty()) {
        m_groups.push_back(Group{});
        return;
    }
    // The child inherits the destination, formats, footnote mark and fallback count. Only the
    // group directly inside a font table is the root of an entry; a group nested in that entry
    // must not finish the font when it closes.
    Group child = m_groups.back();
    child.fontEntryRoot = false;
    if (child.destination == Destination::FontTable) {
        child.destination = Destination::FontEntry;
        child.fontEntryRoot = true;
    }
    m_groups.push_back(child);
}

void RtfReader::closeGroup()
{
    // Excess groups are the innermost ones, so they close before any group on the stack.
    if (m_excessDepth > 0) {
        --m_excessDepth;
        return;
    }
    if (m_groups.empty()) {
        m_done = true;
        return;
    }
    const Group closing = m_groups.back();
    m_groups.pop_back();
    // Finishing comes after the pop but needs nothing from the closed group, because the entry is
    // kept in m_font.
    if (closing.fontEntryRoot)
        finishFont();
    // Entries written without groups of their own are finished by the next \f, so the last of them
    // is still open when the table ends.
    if (closing.destination == Destination::FontTable && !inDestination(Destination::FontTable))
        finishFont();
    // The outermost group is the document; whatever follows its closing brace is not read.
    if (m_groups.empty())
        m_done = true;
    // The parent's properties are in force again, so the formats must be worked out anew before
    // the next text.
    m_formatDirty = true;
}

bool RtfReader::takeFallback()
{
    if (m_fallbackLeft <= 0)
        return false;
    --m_fallbackLeft;
    return true;
}

// Reads what follows a backslash: a control word with its optional number and one delimiting
// space, a \'hh byte, or a single symbol. The position always ends up behind the whole control,
// even when its meaning is then ignored.
void RtfReader::readControl()
{
    if (m_pos >= m_in.size())
        return;
    const char first = m_in[m_pos];
    if (isLetter(first)) {
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
            ++m_pos;
        std::string_view word = m_in.substr(start, m_pos - start);
        // The letters and the number are still consumed, so an overlong word does not leak into
        // the text; controlWord ignores the empty word.
        if (word.size() > kMaxWordLetters)
            word = {};
        bool negative = false;
        // A hyphen belongs to the word only when a digit follows; otherwise it stays in the input
        // as text.
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        bool hasParam = false;
        std::int64_t value = 0;
        while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            hasParam = true;
            // Saturate instead of overflowing; every parameter is clamped where it is used.
            if (value < 10'000'000'000)
                value = value * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        if (negative)
            value = -value;
        // The loop stops multiplying once the value reaches ten thousand million, which fits 64
        // bits with room for one more digit. This brings it into the range of the int that
        // controlWord takes.
        value = std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
        // One space merely ends the control word; a second one is text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        // This comes before the fallback test and before any look at the destination. Even in a
        // skipped or excess group the data must be jumped over, or a brace byte in it would upset
        // the group count.
        if (word == "bin") {
            // Binary data is never ours to show, and may hold any byte, braces included.
            const std::size_t length = value > 0 ? static_cast<std::size_t>(value) : 0;
            m_pos += std::min(length, m_in.size() - m_pos);
            return;
        }
        // A whole control word counts as one fallback character, as does a \'hh byte or a symbol
        // below.
        if (takeFallback())
            return;
        controlWord(word, hasParam, static_cast<int>(value));
        return;
    }
    ++m_pos;
    if (first == '\'') {
        // Fewer than two hex digits make no byte; the digits there are are still consumed.
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_in.size() && hexValue(m_in[m_pos]) >= 0) {
            // For \'e4 the value goes from 14 to 14 * 16 + 4 = 228.
            value = value << 4 | hexValue(m_in[m_pos++]);
            ++digits;
        }
        if (digits == 2 && !takeFallback())
            textByte(static_cast<unsigned char>(value), true);
        return;
    }
    if (takeFallback())
        return;
    controlSymbol(first);
}

void RtfReader::controlSymbol(char c)
{
    switch (c) {
    case '\\':
    case '{':
    case '}':
        textByte(static_cast<unsigned char>(c), true);
        break;
    case '*':
        // An excess group is not on the stack, so group() would be its ancestor, and the mark
        // would hide the rest of that ancestor's text.
        if (m_excessDepth > 0)
            break;
        // Each group marked with \* is skipped, whatever word follows, because controlWord does
        // nothing in a skipped group.
        group().destination = Destination::Skip;
        break;
    // A backslash before a line end means the same as \par. After CR the LF of a pair is passed
    // over by read(), so there is just one break.
    case '\r':
    case '\n':
        paragraphBreak();
        break;
    case '~':
        unit(u'\u00A0');
        break;
    case '_':
        unit(u'\u2011');
        break;
    default: // \- optional hyphen, \| \: and unknown symbols show nothing
        break;
    }
}

void RtfReader::controlWord(std::string_view word, bool hasParam, int param)
{
    // An empty word comes from the length limit in readControl. In an excess group the top of the
    // stack is an ancestor, whose state must not change.
    if (m_groups.empty() || word.empty() || m_excessDepth > 0)
        return;
    Group& g = group();
    switch (g.destination) {
    case Destination::Skip:
        return;
    case Destination::ColorTable: {
        // Clamping comes before the narrowing cast: 300 becomes 255 instead of wrapping round to
        // 44.
        const auto component = static_cast<std::uint8_t>(std::clamp(param, 0, 255));
        if (word == "red")
            m_color.red = component;
        else if (word == "green")
            m_color.green = component;
        else if (word == "blue")
            m_color.blue = component;
        else
            return;
        m_colorGiven = true;
        return;
    }
    case Destination::FontTable:
    case Destination::FontEntry:
        // The number opens a new entry and so finishes the one before it, which is what separates
        // entries written without groups.
        if (word == "f") {
            finishFont();
            m_font = FontInProgress{};
            m_font->font.number = param;
        } else if (m_font && word == "fcharset") {
            m_font->font.charset = param;
        } else if (m_font && word == "cpg") {
            m_font->font.codePage = param;
        } else if (word == "u") {
            unit(static_cast<char16_t>(param));
            m_fallbackLeft = g.fallbackChars;
        } else if (word == "uc") {
            g.fallbackChars = std::clamp(param, 0, kMaxRtfFallbackChars);
        } else if (contains(kSkippedDestinations, word)) {
            g.destination = Destination::Skip;
        }
        return;
    case Destination::Body:
        bodyWord(word, hasParam, param);
        return;
    }
}

void RtfReader::bodyWord(std::string_view word, bool hasParam, int param)
{
    Group& g = group();
    CharState& chars = g.chars;
    // \b and \b1 switch a property on, \b0 switches it off.
    const bool on = !hasParam || param != 0;
    // Associated properties describe the kind of text named last; only the double-byte ones are
    // ours to show.
    AssociatedFormat* associated =
        chars.associatedScript == Script::DoubleByte ? &chars.doubleByte : nullptr;
    if (word == "par" || word == "row" || word == "sect" || word == "page") {
        paragraphBreak();
    } else if (word == "loch" || word == "hich") {
        chars.textScript = Script::Latin;
        chars.associatedScript = Script::Latin;
    } else if (word == "dbch") {
        chars.textScript = Script::DoubleByte;
        chars.associatedScript = Script::DoubleByte;
    } else if (word == "rtlch" || word == "ltrch") {
        // \af and its siblings that follow describe text this reader keeps no properties for. They
        // are dropped until \dbch comes or the group ends.
        chars.associatedScript = Script::RightToLeft;
    } else if (word == "af" || word == "afs" || word == "ab" || word == "ai") {
        if (!associated)
            return;
        if (word == "af")
            associated->font = param;
        else if (word == "afs")
            associated->halfPoints = hasParam && param > 0 ? param : kRtfDefaultHalfPoints;
        else if (word == "ab")
            associated->bold = on ? 1 : 0;
        else
            associated->italic = on ? 1 : 0;
    } else if (word == "footnote") {
        // A footnote's text is shown where it stands, inside the paragraph that refers to it.
        g.inFootnote = true;
        return;
    } else if (word == "u") {
        // Values above 32767 come as negative numbers; anything outside 16 bits is no character.
        if (param >= -32768 && param <= 65535)
            unit(static_cast<char16_t>(param < 0 ? param + 65536 : param));
        m_fallbackLeft = g.fallbackChars;
    } else if (word == "uc") {
        // The count belongs to the group, so the parent's value returns when the group closes.
        g.fallbackChars = std::clamp(param, 0, kMaxRtfFallbackChars);
    } else if (word == "f") {
        chars.font = param;
    } else if (word == "fs") {
        chars.halfPoints = hasParam && param > 0 ? param : kRtfDefaultHalfPoints;
    } else if (word == "cf") {
        chars.color = param;
    } else if (word == "b") {
        chars.bold = on;
    } else if (word == "i") {
        chars.italic = on;
    } else if (contains(kUnderlineOn, word)) {
        chars.underline = on;
    } else if (word == "ulnone") {
        chars.underline = false;
    } else if (word == "v") {
        chars.hidden = on;
    } else if (word == "plain") {
        // Resets everything at once, including hidden text, the color and the double-byte
        // properties, and goes back to the \deff font at 12 points.
        chars = CharState{};
    } else if (word == "fonttbl") {
        g.destination = Destination::FontTable;
        return;
    } else if (word == "colortbl") {
        g.destination = Destination::ColorTable;
        // A color begun earlier must not become the first entry of this table.
        m_colorGiven = false;
        m_color = RgbColor{};
        return;
    } else if (contains(kSkippedDestinations, word)) {
        g.destination = Destination::Skip;
        return;
    } else if (word == "ansi") {
        m_documentCodePage = 1252;
    } else if (word == "mac") {
        m_documentCodePage = 10000;
    } else if (word == "pc") {
        m_documentCodePage = 437;
    } else if (word == "pca") {
        m_documentCodePage = 850;
    } else if (word == "ansicpg") {
        // A code page that cannot be converted leaves the earlier choice in force.
        if (isKnownCodePage(param))
            m_documentCodePage = param;
    } else if (word == "deff") {
        m_defaultFont = param;
    } else {
        for (const SpecialCharacter& special : kSpecialCharacters) {
            if (special.word == word) {
                unit(special.unit);
                return;
            }
        }
        return; // unknown words change nothing
    }
    // Reached by the words that may change a format or the code page. The formats are worked out
    // later, when text needs them, so a string of such words costs one refresh.
    m_formatDirty = true;
}

// The pointer goes into m_fonts and is valid only until the next font is added.
const Font* RtfReader::findFont(int number) const
{
    for (const Font& font : m_fonts)
        if (font.number == number)
            return &font;
    return nullptr;
}

// Picks the code page for a font's bytes: a known \cpg wins, then the one of the charset, then the
// document's. Charset 204 without \cpg gives 1251.
int RtfReader::codePageOf(int charset, int cpg) const
{
    if (cpg != 0 && isKnownCodePage(cpg))
        return cpg;
    return codePageForCharset(charset).value_or(m_documentCodePage);
}

// Turns the entry in m_font into a font of the table. It does nothing when no entry is open, so
// callers may call it at each possible end.
void RtfReader::finishFont()
{
    if (!m_font)
        return;
    FontInProgress entry = std::move(*m_font);
    m_font.reset();
    Font& font = entry.font;
    // Appends, because unit() may already have put the beginning of the name into face.
    font.face.append(m_converter.decode(codePageOf(font.charset, font.codePage), entry.nameBytes));
    std::erase_if(font.face,
                  [](char16_t c) { return c < 0x20 || c == 0x7F || c == kLineSeparator; });
    if (font.face.size() > kMaxFaceUnits)
        font.face.resize(kMaxFaceUnits);
    while (!font.face.empty() && font.face.back() == u' ')
        font.face.pop_back();
    // Done after the cut to kMaxFaceUnits, which can split a surrogate pair.
    replaceLoneSurrogates(font.face);
    // The first definition of a number is kept and later ones are dropped, as are fonts beyond the
    // limit.
    if (m_fonts.size() < kMaxRtfFonts && !findFont(font.number))
        m_fonts.push_back(std::move(font));
    m_formatDirty = true;
}

// Works out the two formats and the byte code page from the innermost group. It needs an open
// group, which its callers check.
void RtfReader::refreshFormat()
{
    if (!m_formatDirty)
        return;
    const CharState& chars = group().chars;
    // A number missing from the font table falls back to the \deff font. When that is missing too
    // the result is null, and the face and charset come from the options.
    auto fontOf = [this](int number) {
        const Font* font = findFont(number >= 0 ? number : m_defaultFont);
        return font ? font : findFont(m_defaultFont);
    };
    auto makeFormat = [this](const Font* font, int halfPoints, bool bold, bool italic,
                             const CharState& state) {
        CharFormat format;
        if (font) {
            format.face = font->face;
            format.charset = font->charset;
        } else {
            format.face = m_options.defaultFormat.face;
            format.charset = m_options.defaultFormat.charset;
        }
        format.halfPoints = std::clamp(halfPoints, kMinRtfHalfPoints, kMaxRtfHalfPoints);
        // An index outside the table leaves the color unset. In the table ";\red255\green0\blue0;"
        // the first semicolon makes entry 0 without a value and the second makes entry 1 red, so
        // \cf1 gives red.
        if (state.color >= 0 && static_cast<std::size_t>(state.color) < m_colors.size())
            format.color = m_colors[static_cast<std::size_t>(state.color)];
        format.bold = bold;
        format.italic = italic;
        format.underline = state.underline;
        return format;
    };
    auto codePageOfFont = [this](const Font* font) {
        return font ? codePageOf(font->charset, font->codePage) : m_documentCodePage;
    };

    const Font* font = fontOf(chars.font);
    m_format = makeFormat(font, chars.halfPoints, chars.bold, chars.italic, chars);

    const AssociatedFormat& db = chars.doubleByte;
    // Each double-byte property not given with \dbch falls back to the ordinary one, so a document
    // without them shows both kinds of text alike.
    const Font* dbFont = db.font >= 0 && findFont(db.font) ? findFont(db.font) : font;
    m_doubleByteFormat = makeFormat(dbFont, db.halfPoints >= 0 ? db.halfPoints : chars.halfPoints,
                                    db.bold >= 0 ? db.bold != 0 : chars.bold,
                                    db.italic >= 0 ? db.italic != 0 : chars.italic, chars);
    // Bytes of double-byte text are in the code page of the font that shows them.
    m_formatCodePage = codePageOfFont(chars.textScript == Script::DoubleByte ? dbFont : font);
    m_formatDirty = false;
}

// Takes one byte of text to where the group's destination wants it. In the body it is stored
// undecoded, since it may be half of a double-byte character.
void RtfReader::textByte(unsigned char byte, bool escaped)
{
    if (m_groups.empty() || m_excessDepth > 0)
        return;
    switch (group().destination) {
    case Destination::Skip:
        return;
    case Destination::ColorTable:
        // The semicolon closes a color entry; any other text in the table is ignored. Entries over
        // the limit are dropped, which leaves the earlier indexes unchanged.
        if (byte == ';' && !escaped) {
            if (m_colors.size() < kMaxRtfColors)
                m_colors.push_back(m_colorGiven ? std::optional<RgbColor>(m_color) : std::nullopt);
            m_color = RgbColor{};
            m_colorGiven = false;
            m_formatDirty = true;
        }
        return;
    case Destination::FontTable: // entries may also follow each other without groups
    case Destination::FontEntry:
        if (!m_font || m_font->nameDone)
            return;
        if (byte == ';' && !escaped)
            m_font->nameDone = true;
        else if (m_font->nameBytes.size() < kMaxFaceBytes)
            m_font->nameBytes.push_back(static_cast<char>(byte));
        return;
    case Destination::Body:
        break;
    }
    if (group().chars.hidden)
        return;
    // Waiting bytes are flushed only if the new format really differs. A control word or brace
    // that changes nothing therefore does not tear a double-byte character apart.
    if (m_formatDirty) {
        refreshFormat();
        if (!m_pending.empty() &&
            (m_pendingCodePage != m_formatCodePage || m_pendingFormat != m_format ||
             m_pendingDoubleByteFormat != m_doubleByteFormat))
            flushPending();
    }
    if (m_pending.empty()) {
        m_pendingCodePage = m_formatCodePage;
        m_pendingFormat = m_format;
        m_pendingDoubleByteFormat = m_doubleByteFormat;
    }
    m_pending.push_back(static_cast<char>(byte));
}

void RtfReader::unit(char16_t u)
{
    if (m_groups.empty() || m_excessDepth > 0)
        return;
    const Destination destination = group().destination;
    if (destination == Destination::FontEntry || destination == Destination::FontTable) {
        if (!m_font || m_font->nameDone || m_font->font.face.size() >= kMaxFaceUnits)
            return;
        Font& font = m_font->font;
        // The name bytes read so far stand before this character, so they are decoded and appended
        // first.
        font.face.append(
            m_converter.decode(codePageOf(font.charset, font.codePage), m_font->nameBytes));
        m_font->nameBytes.clear();
        font.face.push_back(u);
        return;
    }
    if (destination != Destination::Body || group().chars.hidden)
        return;
    // Earlier bytes must come out first to keep the order. They use the formats stored with them,
    // so this can precede the refresh.
    flushPending();
    refreshFormat();
    appendUnits(std::u16string_view(&u, 1), m_format, m_doubleByteFormat);
}

void RtfReader::paragraphBreak()
{
    if (!inDestination(Destination::Body) || m_excessDepth > 0)
        return;
    // Inside a footnote a space takes the place of the break, so that words stay apart and the
    // surrounding paragraph goes on.
    if (group().inFootnote) {
        if (!group().chars.hidden)
            unit(u' ');
        return;
    }
    // The waiting bytes still belong to the paragraph being closed.
    flushPending();
    m_document.paragraphs.push_back(std::move(m_paragraph));
    m_paragraph = Paragraph{};
}

// Decodes the waiting bytes as one piece with the code page and formats recorded for them.
void RtfReader::flushPending()
{
    if (m_pending.empty())
        return;
    appendUnits(m_converter.decode(m_pendingCodePage, m_pending), m_pendingFormat,
                m_pendingDoubleByteFormat);
    m_pending.clear();
}

// Appends text unit by unit and chooses the format for each from its script; appendText joins
// neighbours of equal format into runs. Control characters other than the tab are dropped here,
// which keeps the rule stated at TextRun.
void RtfReader::appendUnits(std::u16string_view units, const CharFormat& format,
                            const CharFormat& doubleByteFormat)
{
    bool doubleByte = false;
    for (char16_t c : units) {
        if (c != u'\t' && c != kLineSeparator && (c < 0x20 || c == 0x7F))
            continue;
        // A low surrogate stays with its high half.
        if (c < 0xDC00 || c >= 0xE000)
            doubleByte = isDoubleByteScript(c);
        appendText(m_paragraph, std::u16string_view(&c, 1), doubleByte ? doubleByteFormat : format);
    }
}

void replaceLoneSurrogates(RichDocument& document)
{
    for (Paragraph& paragraph : document.paragraphs)
        for (TextRun& run : paragraph.runs)
            replaceLoneSurrogates(run.text);
}

} // namespace

// Gives nothing for input above kMaxRtfBytes or when memory runs out. Malformed RTF is no error:
// what could be read is returned.
std::optional<RichDocument> readRtf(std::string_view rtf, const RtfReadOptions& options) noexcept
{
    if (rtf.size() > kMaxRtfBytes)
        return std::nullopt;
    try {
        RtfReader reader(rtf, options);
        // The test guarantees that read() starts with an opening brace, so a group is open before
        // the first control is met. Other input is taken as plain text.
        RichDocument document = rtf.starts_with("{\\rtf") ? reader.read() : reader.readPlainText();
        replaceLoneSurrogates(document);
        return document;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace norvelo
