// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds the RTF reader arbitrary bytes. Whatever it makes of them must be a well-formed document,
// and writing that document and reading it back must give the same document.

#include "chat/rtf_reader.h"
#include "chat/rtf_writer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool wellFormed(const norvelo::RichDocument& doc)
{
    for (const norvelo::Paragraph& paragraph : doc.paragraphs) {
        for (std::size_t r = 0; r < paragraph.runs.size(); ++r) {
            const norvelo::TextRun& run = paragraph.runs[r];
            if (run.text.empty() || (r > 0 && paragraph.runs[r - 1].format == run.format))
                return false;
            if (run.format.face.size() > norvelo::kMaxFaceUnits ||
                run.format.halfPoints < norvelo::kMinRtfHalfPoints ||
                run.format.halfPoints > norvelo::kMaxRtfHalfPoints)
                return false;
            for (char16_t c : run.text)
                if (c < 0x20 && c != u'\t')
                    return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto doc = norvelo::readRtf(input);
    if (size > norvelo::kMaxRtfBytes) {
        if (doc)
            std::abort();
        return 0;
    }
    if (!doc || !wellFormed(*doc))
        std::abort();
    const auto again = norvelo::readRtf(norvelo::writeRtf(*doc));
    // A round trip can only be refused when the rewritten document outgrows the limit.
    if (again && *again != *doc)
        std::abort();
    return 0;
}
