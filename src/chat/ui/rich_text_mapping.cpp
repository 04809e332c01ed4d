// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/ui/rich_text_mapping.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>

namespace norvelo::chat {

namespace {

// Converts formatted chat text between RichDocument and Qt's text documents, in both directions.
// Character formats go through toQtFormat() or fromQtFormat(), and a paragraph corresponds to one
// text block. Reading drops control and placeholder characters and fills unset properties from a
// fallback format. Writing goes through a cursor, and appending adds only the break between the
// old text and the new.
bool carried(char16_t c)
{
    // Tab lies below 0x20, so it has to be let through before the control characters are refused.
    if (c == u'\t' || c == kLineSeparator)
        return true;
    if (c < 0x20 || c == 0x7F)
        return false;
    return c != 0xFFFC && c != 0x2029; // object replacement, paragraph separator
}

} // namespace

QTextCharFormat toQtFormat(const CharFormat& format)
{
    QTextCharFormat q;
    if (!format.face.empty())
        q.setFontFamilies(QStringList{QString::fromStdU16String(format.face)});
    // Sizes are held in half points: 21 becomes 10.5 points, and fromQtFormat() doubles and rounds
    // it back to 21.
    q.setFontPointSize(format.halfPoints / 2.0);
    q.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    q.setFontItalic(format.italic);
    q.setFontUnderline(format.underline);
    // No brush is the reader's own text colour: the pane's palette draws it.
    if (format.color)
        q.setForeground(QColor(format.color->red, format.color->green, format.color->blue));
    else
        q.setForeground(QBrush());
    // QTextCharFormat has no charset of its own, so it travels as a custom property for
    // fromQtFormat() to find.
    q.setProperty(kCharsetProperty, format.charset);
    return q;
}

CharFormat fromQtFormat(const QTextCharFormat& q, const CharFormat& fallback)
{
    CharFormat f = fallback;
    QString face;
    const QStringList families = q.fontFamilies().toStringList();
    if (!families.isEmpty())
        face = families.front();
    if (face.isEmpty() && q.hasProperty(QTextFormat::FontFamily))
        face = q.stringProperty(QTextFormat::FontFamily);
    if (!face.isEmpty())
        f.face = face.left(static_cast<qsizetype>(kMaxFaceUnits)).toStdU16String();
    if (q.hasProperty(QTextFormat::FontPointSize) && q.fontPointSize() > 0)
        f.halfPoints = static_cast<int>(std::lround(q.fontPointSize() * 2.0));
    // Semi-bold counts as bold, and toQtFormat() would write it back as full Bold.
    if (q.hasProperty(QTextFormat::FontWeight))
        f.bold = q.fontWeight() >= QFont::DemiBold;
    if (q.hasProperty(QTextFormat::FontItalic))
        f.italic = q.fontItalic();
    if (q.hasProperty(QTextFormat::FontUnderline) || q.hasProperty(QTextFormat::TextUnderlineStyle))
        f.underline = q.fontUnderline();
    if (q.hasProperty(QTextFormat::ForegroundBrush)) {
        const QBrush brush = q.foreground();
        // A brush stored as NoBrush stands for the reader's own colour and clears the fallback's;
        // a format with no brush property at all keeps the fallback's.
        if (brush.style() == Qt::NoBrush) {
            f.color.reset();
        } else {
            const QColor c = brush.color().toRgb();
            f.color =
                RgbColor{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                         static_cast<std::uint8_t>(c.blue())};
        }
    }
    if (q.hasProperty(kCharsetProperty))
        f.charset = q.intProperty(kCharsetProperty);
    return f;
}

RichDocument richDocumentFromQt(const QTextDocument& document, const CharFormat& fallback)
{
    RichDocument out;
    if (document.isEmpty())
        return out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        Paragraph paragraph;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            std::u16string text = fragment.text().toStdU16String();
            std::erase_if(text, [](char16_t c) { return !carried(c); });
            appendText(paragraph, text, fromQtFormat(fragment.charFormat(), fallback));
        }
        // A block without text still gives a paragraph, so blank lines survive: "a", an empty line
        // and "b" become three paragraphs.
        out.paragraphs.push_back(std::move(paragraph));
    }
    return out;
}

void insertRichDocument(QTextCursor& cursor, const RichDocument& document)
{
    for (std::size_t p = 0; p < document.paragraphs.size(); ++p) {
        const Paragraph& paragraph = document.paragraphs[p];
        // The first paragraph continues the block at the cursor, so three paragraphs add only two
        // blocks.
        if (p > 0) {
            const CharFormat first =
                paragraph.runs.empty() ? CharFormat{} : paragraph.runs.front().format;
            cursor.insertBlock(QTextBlockFormat(), toQtFormat(first));
        }
        for (const TextRun& run : paragraph.runs)
            cursor.insertText(QString::fromStdU16String(run.text), toQtFormat(run.format));
    }
}

void appendRichDocument(QTextDocument& target, const RichDocument& document)
{
    if (document.paragraphs.empty())
        return;
    QTextCursor cursor(&target);
    // An empty target already has one block, which the first paragraph fills; a further block
    // would leave a blank line on top.
    cursor.movePosition(QTextCursor::End);
    if (!target.isEmpty())
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    insertRichDocument(cursor, document);
}

} // namespace norvelo::chat
