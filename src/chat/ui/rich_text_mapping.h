// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Between our rich-text model (what the RTF writer and reader speak) and Qt's text documents
// (what the chat panes show and edit).

#include "chat/rtf_document.h"

#include <QTextCharFormat>

class QTextCursor;
class QTextDocument;

namespace norvelo::chat {

// The format's font charset travels in this property, so that text keeps the code page it
// came in when it is written out again.
inline constexpr int kCharsetProperty = QTextFormat::UserProperty + 1;

QTextCharFormat toQtFormat(const CharFormat& format);
// Whatever the Qt format leaves unset is taken from `fallback`.
CharFormat fromQtFormat(const QTextCharFormat& format, const CharFormat& fallback);

// Every block of the document becomes a paragraph; an empty document gives none. Characters
// the model does not carry (embedded objects, control characters other than the tab) are left
// out.
RichDocument richDocumentFromQt(const QTextDocument& document, const CharFormat& fallback);

// Inserts the paragraphs at the cursor, the first one continuing the cursor's block.
void insertRichDocument(QTextCursor& cursor, const RichDocument& document);

// Appends the paragraphs after the document's end, on a block of their own when the document
// holds text already.
void appendRichDocument(QTextDocument& target, const RichDocument& document);

} // namespace norvelo::chat
