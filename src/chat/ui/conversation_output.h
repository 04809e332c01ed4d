// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Taking a conversation out of the chat window: saving the history as one RTF file and printing
// it with one-inch margins.

#include "chat/rtf_document.h"
#include "chat/rtf_writer.h"

#include <QString>

class QPrinter;
class QTextDocument;

namespace norvelo::chat {

// Writes the document through a temporary file that replaces `path` only once it is complete,
// so that a failed save leaves an existing file as it was. False with `error` set on failure.
bool saveConversationRtf(const RichDocument& document, const RtfWriteOptions& options,
                         const QString& path, QString* error);

struct PrintRequest {
    enum class Range { All, Pages, Selection };
    Range range = Range::All;
    int fromPage = 1; // Pages: the first and last page printed, counted from 1
    int toPage = 1;
    int selectionStart = 0; // Selection: character positions in the document
    int selectionEnd = 0;
};

struct PrintResult {
    int pagesLaidOut = 0;
    int pagesPrinted = 0;
    bool failed = false; // a page could not be started or drawn
};

// Prepares a print job before its dialog: named, one collated copy, pages 1 to 1 offered, and the
// whole conversation chosen, or the selection when there is one.
void setUpPrintJob(QPrinter& printer, bool hasSelection);

// Lays the text out on the printer's pages inside one-inch margins and prints the pages of the
// request; the document itself is left as it is. Nothing is printed for an empty range.
PrintResult printConversation(const QTextDocument& document, const PrintRequest& request,
                              QPrinter& printer);

} // namespace norvelo::chat
