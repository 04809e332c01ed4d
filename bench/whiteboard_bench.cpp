// SPDX-License-Identifier: GPL-3.0-or-later
// Whiteboard pages and strokes: saving and loading a 1600 x 1600 page as JPEG, and applying
// 10,000 received stroke points to a board.
#include "whiteboard/dib_image.h"
#include "whiteboard/paint_board.h"
#include "whiteboard/whiteboard_action.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace norvelo {

namespace {

namespace fs = std::filesystem;

// Something like a printed page: white paper, grey text lines and a coloured picture.
PackedDib printedPage()
{
    constexpr int side = kMaxPageSide;
    PackedDib dib = *CreateDib(side, side, 24);
    const std::size_t stride = DibStride(side, 24);
    for (int y = 0; y < side; ++y) {
        std::uint8_t* row = dib.bytes.data() + 40 + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < side; ++x) {
            std::uint8_t* px = row + 3 * x;
            const bool text = (y / 12) % 3 == 0 && (x / 7) % 5 != 0 && y < 1000;
            const bool picture = y >= 1100 && y < 1500 && x >= 200 && x < 1400;
            px[0] = picture ? static_cast<std::uint8_t>(x / 6) : text ? 60 : 250;
            px[1] = picture ? static_cast<std::uint8_t>(y / 6) : text ? 60 : 250;
            px[2] = picture ? static_cast<std::uint8_t>((x + y) / 12) : text ? 60 : 250;
        }
    }
    return dib;
}

fs::path benchFolder()
{
    const fs::path dir = fs::temp_directory_path() / "norvelo_whiteboard_bench";
    fs::create_directories(dir);
    return dir;
}

void SaveJpegPage(benchmark::State& state)
{
    const PackedDib page = printedPage();
    const fs::path path = benchFolder() / "Norvelo0.jpg";
    for (auto _ : state) {
        // The save takes the bitmap over; the copy for it is not part of the save.
        state.PauseTiming();
        PackedDib copy = page;
        state.ResumeTiming();
        benchmark::DoNotOptimize(CDibImage::SaveJpegFile(std::move(copy), kPageJpegQuality, path));
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(SaveJpegPage)->Unit(benchmark::kMillisecond);

void LoadJpegPage(benchmark::State& state)
{
    const fs::path path = benchFolder() / "Norvelo1.jpg";
    CDibImage::SaveJpegFile(printedPage(), kPageJpegQuality, path);
    CDibImage image;
    for (auto _ : state)
        benchmark::DoNotOptimize(image.LoadFile(path));
}
BENCHMARK(LoadJpegPage)->Unit(benchmark::kMillisecond);

struct QuietEvents final : PaintBoardEvents {
    void EnableBoardButton(bool, PaintTool) override {}
    void SendBoardAction(int) override {}
    void Repaint() override {}
};

// 100 received strokes of 100 points each, decoded and applied.
void ApplyReceivedStrokePoints(benchmark::State& state)
{
    std::vector<std::vector<std::uint8_t>> actions;
    for (int s = 0; s < 100; ++s) {
        WhiteboardAction a{1, 0, 0, 206, 1, 2, {}};
        for (int i = 0; i < 100; ++i)
            a.points.push_back(
                {static_cast<std::int16_t>(i * 3), static_cast<std::int16_t>(s * 9)});
        actions.push_back(EncodeWhiteboardAction(a));
    }
    QuietEvents events;
    for (auto _ : state) {
        PaintBoard board(events, benchFolder());
        for (const auto& bytes : actions)
            board.ApplyPeerStroke(*DecodeWhiteboardAction(bytes));
        benchmark::DoNotOptimize(board.currentPage().PeerStrokes.size());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(ApplyReceivedStrokePoints)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace norvelo
