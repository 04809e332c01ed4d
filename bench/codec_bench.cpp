// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the codec module per 30 ms frame, and the sweep of the encoder's complexity that
// chose the module's setting: CPU per stream (one encode and one decode every 30 ms) against how
// close speech comes back (segmental SNR and the loudness contour's correlation).

#include "media/signal_tools.h"
#include "media/voice_codec.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <numbers>
#include <vector>

#include "codec/voice_frames.h"

namespace {

using namespace norvelo;

// Times the codec module and scores what comes back. Two benchmarks push a synthetic signal frame
// by frame through a loaded VoiceCodec, one with encode and decode, one with encode alone, and the
// gap between them is roughly the cost of decoding. The third drives Opus directly through the
// codec namespace's frame functions, with the complexity taken from the benchmark's argument. It
// sums thread CPU time over the passes, then compares the last pass's output with the input
// outside the timed part.
std::vector<std::int16_t> speechLike(std::size_t n)
{
    std::vector<std::int16_t> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / 8000;
        // The three amplitudes add up to 9700 at most, well inside the 16-bit range, so the cast
        // cannot overflow.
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
        // pcm holds exactly 100 frames, so after frame 99 the position wraps to 0 and first()
        // finds a whole frame each time.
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

// Counts only the CPU time of the calling thread, so waiting and other processes do not enter the
// figure. For example, 2 s and 500000000 ns give 2.5.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The module's frame code with the complexity as the argument, over 10 s of speech-like signal.
void EncodeDecodeAtComplexity(benchmark::State& state)
{
    const int complexity = static_cast<int>(state.range(0));
    const auto x = test::speechLike(8000 * 10);
    const std::size_t frames = x.size() / kCodecFrameSamples;
    std::vector<std::int16_t> y(x.size());
    int err = 0;
    OpusEncoder* enc = opus_encoder_create(codec::kSampleRate, 1, OPUS_APPLICATION_VOIP, &err);
    OpusDecoder* dec = opus_decoder_create(codec::kSampleRate, 1, &err);
    if (!enc || !dec || !codec::configureEncoder(enc, complexity)) {
        state.SkipWithError("no Opus encoder or decoder");
        return;
    }
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        // Both states are reset, so each pass starts alike and y does not depend on how many
        // passes ran. The reset keeps the encoder's settings, so the complexity stays in force.
        opus_encoder_ctl(enc, OPUS_RESET_STATE);
        opus_decoder_ctl(dec, OPUS_RESET_STATE);
        for (std::size_t f = 0; f < frames; ++f) {
            std::array<unsigned char, codec::kFrameBytes> bytes{};
            codec::encodeFrame(enc, bytes.data(), x.data() + f * kCodecFrameSamples);
            codec::decodeFrame(dec, y.data() + f * kCodecFrameSamples, bytes.data());
        }
        benchmark::DoNotOptimize(y.data());
        // Summed over the passes and later divided by passes times frames: 0.0003 s a frame would
        // be 1 percent of a core.
        cpuSeconds += threadCpuSeconds() - before;
    }
    opus_encoder_destroy(enc);
    opus_decoder_destroy(dec);
    // Scoring skips the first 2400 samples, 0.3 s at 8000 a second, and leaves 480 at the end, so
    // a position shifted later by up to 480 still lies inside y.
    const std::size_t begin = 2400, end = x.size() - 480;
    const auto best = test::bestSnrLag(x, y, 480, begin, end);
    state.counters["seg_snr_db"] = best.score;
    // Uses the lag found for the SNR, so both scores compare the signals at the same alignment.
    state.counters["envelope_corr"] = test::envelopeCorrelation(x, y, best.lag, begin, end);
    // CPU per frame over the frame's 30 ms: the share of one core a stream takes.
    state.counters["core_percent"] =
        100.0 * (cpuSeconds / static_cast<double>(state.iterations() * frames)) / 0.030;
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}
BENCHMARK(EncodeDecodeAtComplexity)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

} // namespace
