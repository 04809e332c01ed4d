// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writes a document as the RTF a Rich Edit 2.0 control streams out for the same content, so that
// every client of the system reads it: a header with the code page and default languages, a font
// table with charsets, a colour table, then the text with only the format words that change.
// The output is 7-bit ASCII; other characters go as \'hh in their font's code page when it has
// them, else as \uN with '?' for readers without Unicode.
// Runs in a CJK font are also marked as double-byte text in that font (\dbch\af) with their East
// Asian language (\langfe), which is where word processors look for the font of CJK text.

#include "chat/rtf_document.h"

#include <string>

namespace norvelo {

struct RtfWriteOptions {
    int ansiCodePage = 1252;    // \ansicpg; also the code page of DEFAULT_CHARSET faces
    int defaultLanguage = 1033; // \deflang
    int defaultLanguageFe = 0;  // \deflangfe; left out when 0
};

// The options of a chat window by its interface language (0 Chinese, 1 English, 2 Japanese); an
// unknown value gives the English ones.
RtfWriteOptions rtfWriteOptionsForUiLanguage(int uiLanguage);

// Empty only when memory runs out.
std::string writeRtf(const RichDocument& document, const RtfWriteOptions& options = {}) noexcept;

} // namespace norvelo
