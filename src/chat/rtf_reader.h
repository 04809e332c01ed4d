// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads RTF received from a peer into our document model, taking only what the chat shows:
// fonts, sizes, colours, bold, italic, underline, paragraphs, tabs and line breaks, and text as
// \'hh in the font's code page or \uN. Pictures, objects, field instructions, headers, hidden text
// and every {\*...} group are skipped; nothing in the document is ever run, opened or fetched.
// CJK characters take the associated font, size, bold and italic that word processors give
// double-byte text (\af \afs \ab \ai after \dbch); footnotes and field results read as text.
// Group depth, table sizes, name lengths and font sizes are bounded, and any input, cut short or
// malformed, gives a document.

#include "chat/rtf_document.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace norvelo {

// The largest document a chat message can carry: every byte travels as one 16-bit unit in a
// body of at most 65,535 bytes.
inline constexpr std::size_t kMaxRtfBytes = 32767;

// Groups nested deeper than this are read past without taking anything from them.
inline constexpr std::size_t kMaxRtfGroupDepth = 64;
// Font and colour table entries beyond these are ignored; text that names them gets the default.
inline constexpr std::size_t kMaxRtfFonts = 256;
inline constexpr std::size_t kMaxRtfColors = 256;
// Sizes are held within 6 to 96 points, so that a message cannot make the history unreadable.
inline constexpr int kMinRtfHalfPoints = 12;
inline constexpr int kMaxRtfHalfPoints = 192;
// The most fallback characters a \ucN may announce.
inline constexpr int kMaxRtfFallbackChars = 16;

struct RtfReadOptions {
    // The code page of a document that names none, and of plain text.
    int fallbackCodePage = 1252;
    // Face and charset of text whose font the document does not name; the whole format of a body
    // that is not RTF at all, which is read as plain text.
    CharFormat defaultFormat;
};

// Nothing when the input is longer than kMaxRtfBytes (or memory runs out); otherwise the
// document. Input that does not begin with "{\rtf" is plain text.
std::optional<RichDocument> readRtf(std::string_view rtf,
                                    const RtfReadOptions& options = {}) noexcept;

} // namespace norvelo
