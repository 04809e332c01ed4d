// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/rtf_document.h"

namespace norvelo {

// Builds rich documents and flattens them to plain text. Text is added through appendText, which
// drops empty text and extends the last run when the formats are equal. withSenderPrefix rebuilds
// the first paragraph that way, so a prefix in the same format as the content's first run becomes
// one run with it.
void appendText(Paragraph& paragraph, std::u16string_view text, const CharFormat& format)
{
    if (text.empty())
        return;
    if (!paragraph.runs.empty() && paragraph.runs.back().format == format) {
        paragraph.runs.back().text.append(text);
        return;
    }
    paragraph.runs.push_back(TextRun{std::u16string(text), format});
}

std::u16string plainText(const RichDocument& document)
{
    std::u16string out;
    for (std::size_t p = 0; p < document.paragraphs.size(); ++p) {
        // The separator stands between paragraphs, not after the last, so a single empty paragraph
        // gives an empty string.
        if (p > 0)
            out.push_back(u'\n');
        for (const TextRun& run : document.paragraphs[p].runs)
            out.append(run.text);
    }
    return out;
}

RichDocument withSenderPrefix(RichDocument content, std::u16string_view ownId,
                              const CharFormat& prefixFormat)
{
    Paragraph first;
    std::u16string prefix(ownId);
    prefix.append(u": ");
    appendText(first, prefix, prefixFormat);
    // Content without paragraphs still gets one, which holds just the prefix.
    if (content.paragraphs.empty()) {
        content.paragraphs.push_back(std::move(first));
        return content;
    }
    for (const TextRun& run : content.paragraphs.front().runs)
        appendText(first, run.text, run.format);
    content.paragraphs.front() = std::move(first);
    return content;
}

} // namespace norvelo
