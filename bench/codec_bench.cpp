// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the codec module per 30 ms frame.

#include "media/voice_codec.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace norvelo;

std::vector<std::int16_t> speechLike(std::size_t n)
{
    std::vector<std::int16_t> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 8000;
        x[i] = static_cast<std::int16_t>(6000 * std::sin(2 * std::numbers::pi * 180 * t) +
                                         2500 * std::sin(2 * std::numbers::pi * 720 * t) +
                                         1200 * std::sin(2 * std::numbers::pi * 2100 * t));
    }
    return x;
}

void EncodeDecodeFrame(benchmark::State& state)
{
    VoiceCodec codec;
    if (codec.LoadCodecLibrary() != 1) {
        state.SkipWithError("Temp_dll.so not found beside the benchmark");
        return;
    }
    const auto pcm = speechLike(kCodecFrameSamples * 100);
    std::array<std::int16_t, kCodecFrameSamples> out{};
    CodecFrame frame{};
    std::size_t at = 0;
    for (auto _ : state) {
        codec.encode(std::span(pcm).subspan(at).first<kCodecFrameSamples>(), frame);
        codec.decode(frame, out);
        benchmark::DoNotOptimize(out.data());
        at = (at + kCodecFrameSamples) % pcm.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EncodeDecodeFrame)->Unit(benchmark::kMicrosecond);

void EncodeFrame(benchmark::State& state)
{
    VoiceCodec codec;
    if (codec.LoadCodecLibrary() != 1) {
        state.SkipWithError("Temp_dll.so not found beside the benchmark");
        return;
    }
    const auto pcm = speechLike(kCodecFrameSamples * 100);
    CodecFrame frame{};
    std::size_t at = 0;
    for (auto _ : state) {
        codec.encode(std::span(pcm).subspan(at).first<kCodecFrameSamples>(), frame);
        benchmark::DoNotOptimize(frame.data());
        at = (at + kCodecFrameSamples) % pcm.size();
    }
}
BENCHMARK(EncodeFrame)->Unit(benchmark::kMicrosecond);

} // namespace
