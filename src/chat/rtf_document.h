// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rich text that travels in a chat message, between our RTF writer and reader and the chat
// window: paragraphs of runs, each run one stretch of text in one character format. Plain structs,
// so the window can map them to and from its own text document without this layer knowing it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvelo {

struct RgbColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// Font charsets (the \fcharset numbers) that the chat meets most.
inline constexpr int kAnsiCharset = 0;
inline constexpr int kDefaultCharset = 1;
inline constexpr int kShiftJisCharset = 128;
inline constexpr int kHangulCharset = 129;
inline constexpr int kGb2312Charset = 134;
inline constexpr int kChineseBig5Charset = 136;

// Longest face name a font table entry keeps, in UTF-16 units (a face field holds 32 with its
// terminator).
inline constexpr std::size_t kMaxFaceUnits = 31;

struct CharFormat {
    std::u16string face;           // font face name
    int charset = kAnsiCharset;    // the face's \fcharset; picks the code page of its bytes
    int halfPoints = 20;           // size in half-points (10 pt)
    std::optional<RgbColor> color; // nothing: the reader's own text colour
    bool bold = false;
    bool italic = false;
    bool underline = false;

    friend bool operator==(const CharFormat&, const CharFormat&) = default;
};

// Text is UTF-16. Inside a run, '\t' is a tab and U+2028 a line break within the paragraph; no
// other control characters occur.
struct TextRun {
    std::u16string text;
    CharFormat format;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

struct Paragraph {
    std::vector<TextRun> runs;

    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

// Every paragraph ends with a paragraph mark; a document without text has no paragraphs.
struct RichDocument {
    std::vector<Paragraph> paragraphs;

    friend bool operator==(const RichDocument&, const RichDocument&) = default;
};

inline constexpr char16_t kLineSeparator = u'\u2028';

// Appends text to the paragraph, extending its last run when that has the same format, so that
// a paragraph never holds two neighbouring runs of one format or an empty run.
void appendText(Paragraph& paragraph, std::u16string_view text, const CharFormat& format);

// The text without formats, paragraphs separated by '\n'.
std::u16string plainText(const RichDocument& document);

// The document a chat message sends: the sender's own id and ": " in the prefix format, in front
// of the first paragraph of the content.
RichDocument withSenderPrefix(RichDocument content, std::u16string_view ownId,
                              const CharFormat& prefixFormat);

} // namespace norvelo
