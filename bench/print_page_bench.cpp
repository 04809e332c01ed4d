// SPDX-License-Identifier: GPL-3.0-or-later
// A printed A4 page to a whiteboard page: the PDF page rendered into its page bitmap, the bitmap
// read back and saved as the JPEG page image, as a printed or opened document goes.
#include "whiteboard/page_import.h"
#include "whiteboard/pdf_pages.h"
#include "whiteboard/printed_pages.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace norvelo {

namespace {

namespace fs = std::filesystem;

// One A4 page like a printed letter: fifty lines of Helvetica text, a heading and a coloured
// chart of filled bars.
std::string a4Pdf()
{
    std::string content =
        "BT /F1 20 Tf 72 770 Td (Quarterly report of the whiteboard team) Tj ET\n";
    for (int line = 0; line < 50; ++line)
        content += "BT /F1 10 Tf 72 " + std::to_string(740 - line * 12) + " Td (Line " +
                   std::to_string(line + 1) +
                   ": the quick brown fox jumps over the lazy dog, again and again, 0123456789.) "
                   "Tj ET\n";
    for (int bar = 0; bar < 8; ++bar)
        content += std::to_string(0.1 * bar) + " 0.4 " + std::to_string(1.0 - 0.1 * bar) + " rg " +
                   std::to_string(90 + bar * 55) + " 60 40 " + std::to_string(20 + bar * 15) +
                   " re f\n";

    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void BM_A4PdfPageToJpegPage(benchmark::State& state)
{
    const std::string pdf = a4Pdf();
    auto made = MakePrivateFolder(fs::temp_directory_path(), "norvelo-bench-");
    if (!made) {
        state.SkipWithError(made.error().message.c_str());
        return;
    }
    const fs::path folder = made.value();
    for (auto _ : state) {
        const auto pages = RenderPdfPages(std::span<const char>(pdf.data(), pdf.size()), folder);
        if (!pages || !ConvertPrintedPage(folder, 0)) {
            state.SkipWithError("the page did not convert");
            break;
        }
    }
    RemovePageFolder(folder);
}
BENCHMARK(BM_A4PdfPageToJpegPage)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace norvelo
