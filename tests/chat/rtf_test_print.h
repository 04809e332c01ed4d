// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Readable failure output for documents: text as UTF-8 with each run's format.

#include "chat/rtf_document.h"

#include <ostream>
#include <string>

namespace norvelo {

// A surrogate without its partner is not rejected: it falls through to the three-byte form, so a
// broken string still shows up in the failure output.
inline std::string utf8(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // The length is checked before the next unit is read, and ++i consumes the low half. For
        // D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The shift binds tighter than the OR: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 =
            // A9.
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print.
inline void PrintTo(const CharFormat& f, std::ostream* os)
{
    *os << "[" << utf8(f.face) << " cs" << f.charset << " hp" << f.halfPoints;
    // An automatic colour prints nothing, which keeps it apart from black, rgb(0,0,0). The casts
    // make the components print as numbers and not as characters.
    if (f.color)
        *os << " rgb(" << int(f.color->red) << "," << int(f.color->green) << ","
            << int(f.color->blue) << ")";
    *os << (f.bold ? " b" : "") << (f.italic ? " i" : "") << (f.underline ? " u" : "") << "]";
}

inline void PrintTo(const TextRun& run, std::ostream* os)
{
    PrintTo(run.format, os);
    *os << "\"" << utf8(run.text) << "\"";
}

// An empty paragraph prints as {}, while a document without paragraphs prints nothing.
inline void PrintTo(const RichDocument& doc, std::ostream* os)
{
    for (const Paragraph& p : doc.paragraphs) {
        *os << "\n  {";
        for (const TextRun& run : p.runs)
            PrintTo(run, os);
        *os << "}";
    }
}

} // namespace norvelo
