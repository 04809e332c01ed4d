// SPDX-License-Identifier: GPL-3.0-or-later
// The video path: compressing and decompressing one camera frame, and the receiver's cost per
// piece (parse and store, with the frame taken when complete).

#include "media/jpeg_image.h"
#include "media/test_pattern_capture.h"
#include "media/video_engine.h"
#include "media/video_reassembly.h"
#include "media/video_sender.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace norvelo;

void CompressAndDecompressFrame(benchmark::State& state)
{
    std::vector<RgbImage> frames;
    for (std::uint32_t n = 0; n < 16; ++n)
        frames.push_back(RenderTestPattern(n * 7));
    std::size_t bytes = 0;
    std::size_t k = 0;
    for (auto _ : state) {
        auto jpeg = encodeJpeg(frames[k++ % frames.size()], VideoEngine::kQuality);
        bytes += jpeg->size();
        auto image = decodeJpeg(*jpeg);
        benchmark::DoNotOptimize(image);
    }
    state.counters["jpeg_bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(CompressAndDecompressFrame)->Unit(benchmark::kMicrosecond);

void ReceivePiece(benchmark::State& state)
{
    // A real frame's pieces, replayed as ever newer frames.
    auto jpeg = encodeJpeg(RenderTestPattern(3), VideoEngine::kQuality);
    VideoSender sender;
    auto slots = std::make_unique<VideoFrameSlots>();
    std::vector<std::uint8_t> datagram;
    std::size_t frames = 0;
    for (auto _ : state) {
        if (!sender.pending())
            sender.setFrame(*jpeg);
        datagram = sender.nextPiece();
        const auto piece = VideoPiece::parse(datagram);
        if (slots->store(*piece) == VideoFrameSlots::Stored::Completed) {
            benchmark::DoNotOptimize(slots->takeReady());
            ++frames;
        }
    }
    state.counters["frames"] = double(frames);
}
BENCHMARK(ReceivePiece);

} // namespace
