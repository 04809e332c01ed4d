// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/conversation_output.h"

#include "chat/ui/chat_texts.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <memory>

namespace norvelo::chat {

// Turns a conversation into an RTF file or printed pages. Saving builds the whole text in memory
// first and replaces the target file as the last step, once all bytes are written. For printing,
// setUpPrintJob gives the printer its defaults ahead of the dialog; printConversation then lays
// out a private copy, or just the selected part of it, and paints the pages the request asks for.
// An empty text prints nothing and does not count as a failure.
bool saveConversationRtf(const RichDocument& document, const RtfWriteOptions& options,
                         const QString& path, QString* error)
{
    const std::string rtf = writeRtf(document, options);
    QSaveFile file(path);
    bool ok = !rtf.empty() && file.open(QIODevice::WriteOnly);
    ok = ok &&
         file.write(rtf.data(), static_cast<qint64>(rtf.size())) == static_cast<qint64>(rtf.size());
    ok = ok && file.commit();
    if (!ok) {
        // The message is read before cancelWriting, which sets an error of its own.
        if (error)
            *error = rtf.empty() ? QStringLiteral("out of memory") : file.errorString();
        file.cancelWriting();
    }
    return ok;
}

void setUpPrintJob(QPrinter& printer, bool hasSelection)
{
    printer.setDocName(PrintDocumentName());
    printer.setCollateCopies(true);
    printer.setCopyCount(1);
    printer.setFromTo(1, 1);
    // Every page unless the user narrows it: a long conversation is printed whole.
    printer.setPrintRange(hasSelection ? QPrinter::Selection : QPrinter::AllPages);
}

PrintResult printConversation(const QTextDocument& source, const PrintRequest& request,
                              QPrinter& printer)
{
    PrintResult result;
    std::unique_ptr<QTextDocument> doc(source.clone());
    if (request.range == PrintRequest::Range::Selection) {
        // characterCount includes the final paragraph separator, so the last valid position is one
        // less: 3 for "abc".
        const int last = doc->characterCount() - 1;
        QTextCursor cursor(doc.get());
        cursor.setPosition(std::clamp(request.selectionStart, 0, last));
        cursor.setPosition(std::clamp(request.selectionEnd, 0, last), QTextCursor::KeepAnchor);
        const QTextDocumentFragment selection = cursor.selection();
        auto part = std::make_unique<QTextDocument>();
        part->setDefaultFont(source.defaultFont());
        QTextCursor(part.get()).insertFragment(selection);
        doc = std::move(part);
    }
    if (doc->isEmpty())
        return result;

    // Measured on the printer itself, inside the physical page less an inch on every side.
    printer.setFullPage(true);
    // The layout needs the printer's resolution before pages are counted. At 600 dpi, Letter paper
    // is 5100 x 6600 and the body 3900 x 5400.
    doc->documentLayout()->setPaintDevice(&printer);
    doc->setDocumentMargin(0);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const double marginX = printer.logicalDpiX();
    const double marginY = printer.logicalDpiY();
    const QRectF body(marginX, marginY, paper.width() - 2 * marginX, paper.height() - 2 * marginY);
    if (body.width() <= 0 || body.height() <= 0) {
        result.failed = true;
        return result;
    }
    doc->setPageSize(body.size());
    result.pagesLaidOut = doc->pageCount();

    QPainter painter;
    for (int page = 1; page <= result.pagesLaidOut; ++page) {
        if (request.range == PrintRequest::Range::Pages &&
            (page < request.fromPage || page > request.toPage))
            continue;
        // The painter begins at the first page that is printed, not the first laid out, and begin
        // opens that page itself; newPage serves the later ones. A range past the last page never
        // starts the painter.
        const bool started = result.pagesPrinted == 0 ? painter.begin(&printer) : printer.newPage();
        if (!started) {
            result.failed = true;
            break;
        }
        painter.save();
        // With a body 5400 high and a margin of 600, page 3 is shifted by 600 - 10800 = -10200, so
        // its band, which starts at 10800, lands at 600.
        painter.translate(body.left(), body.top() - (page - 1) * body.height());
        const QRectF band(0, (page - 1) * body.height(), body.width(), body.height());
        painter.setClipRect(band);
        QAbstractTextDocumentLayout::PaintContext context;
        // A paragraph that merely touches the band's edge starts the next page; it is left out
        // rather than drawn and clipped away.
        context.clip = band.adjusted(0, 0.5, 0, -0.5);
        doc->documentLayout()->draw(&painter, context);
        painter.restore();
        ++result.pagesPrinted;
    }
    if (painter.isActive() && !painter.end())
        result.failed = true;
    return result;
}

} // namespace norvelo::chat
