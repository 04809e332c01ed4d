// SPDX-License-Identifier: GPL-3.0-or-later
// The codec module as peers see it: 240 samples to exactly 50 bytes and back.

#include "media/signal_tools.h"
#include "media/voice_codec.h"
#include "media/wav_file.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace norvelo {
namespace {

using Frame = CodecFrame;

std::vector<Frame> encodeAll(VoiceCodec& codec, const std::vector<std::int16_t>& pcm)
{
    std::vector<Frame> frames;
    for (std::size_t at = 0; at + kCodecFrameSamples <= pcm.size(); at += kCodecFrameSamples) {
        Frame f{};
        EXPECT_TRUE(codec.encode(std::span(pcm).subspan(at).first<kCodecFrameSamples>(), f));
        frames.push_back(f);
    }
    return frames;
}

std::vector<std::int16_t> decodeAll(VoiceCodec& codec, const std::vector<Frame>& frames)
{
    std::vector<std::int16_t> pcm(frames.size() * kCodecFrameSamples);
    for (std::size_t i = 0; i < frames.size(); ++i)
        codec.decode(frames[i],
                     std::span(pcm).subspan(i * kCodecFrameSamples).first<kCodecFrameSamples>());
    return pcm;
}

class CodecModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(codec.LoadCodecLibrary(), 1) << "Temp_dll.so beside the test";
    }
    VoiceCodec codec;
};

TEST_F(CodecModule, EveryFrameIsFiftyBytesOfValidOpusPackets)
{
    const auto pcm = test::glide(8000);
    for (std::size_t at = 0; at + kCodecFrameSamples <= pcm.size(); at += kCodecFrameSamples) {
        // Canary bytes after the frame show that the module writes exactly 50 bytes.
        std::array<std::uint8_t, kCodecFrameBytes + 8> buf;
        buf.fill(0xA5);
        codec.encode(std::span(pcm).subspan(at).first<kCodecFrameSamples>(),
                     std::span(buf).first<kCodecFrameBytes>());
        for (std::size_t i = kCodecFrameBytes; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], 0xA5) << "wrote past the frame at sample " << at;
        // Three 10 ms packets of 17, 17 and 16 bytes fill the frame without a gap.
        std::size_t offset = 0;
        for (int len : {17, 17, 16}) {
            EXPECT_EQ(opus_packet_get_nb_samples(buf.data() + offset, len, 8000), 80);
            offset += static_cast<std::size_t>(len);
        }
        EXPECT_EQ(offset, kCodecFrameBytes);
    }
}

TEST_F(CodecModule, ToneKeepsItsFrequencyAndLevel)
{
    const std::size_t n = kCodecFrameSamples * 67; // about 2 s
    const auto x = test::tone(440, n);
    const auto y = decodeAll(codec, encodeAll(codec, x));
    ASSERT_EQ(y.size(), n);

    // Skip the first 300 ms, where the codec settles.
    const std::size_t begin = 2400, end = n - 480;
    const auto tail = std::span(y).subspan(begin, end - begin);
    const double at440 = test::goertzelPower(tail, 440);
    for (double other : {220.0, 330.0, 550.0, 880.0, 1320.0})
        EXPECT_GT(at440, 100 * test::goertzelPower(tail, other)) << other << " Hz";

    const auto best = test::bestSnrLag(x, y, 480, begin, end);
    EXPECT_GE(best.score, 10.0) << "best lag " << best.lag;
}

// The encoder's complexity is set for cost; this holds it to the sound. Speech-like input goes
// through a WAV file, the module's encoder and decoder, and must come back with its waveform and
// its loudness contour close to what went in. The floors sit below what every complexity from 0
// to 10 gives (segmental SNR 6.1 to 6.7 dB, contour correlation 0.998 to 0.999) and above what a
// setting that spoils speech gives: the transform coder alone at this rate (4.5 dB, 0.984) or a
// lower bit rate (2.4 dB at 8 kbit/s).
TEST_F(CodecModule, SpeechFromAWavFileComesBackClose)
{
    const auto path = std::string(::testing::TempDir()) + "codec_speech_like.wav";
    ASSERT_TRUE(writeVoiceWav(path, test::speechLike(8000 * 6)));
    auto x = readVoiceWav(path);
    ASSERT_TRUE(x) << x.error().message;
    const std::size_t n = x->size() / kCodecFrameSamples * kCodecFrameSamples;
    const std::vector<std::int16_t> input(x->begin(), x->begin() + static_cast<std::ptrdiff_t>(n));
    const auto y = decodeAll(codec, encodeAll(codec, input));

    // The first 300 ms are the codec settling; the lag is its delay.
    const std::size_t begin = 2400, end = n - 480;
    const auto best = test::bestSnrLag(input, y, 480, begin, end);
    EXPECT_GE(best.score, 5.5) << "segmental SNR at lag " << best.lag;
    EXPECT_GE(test::envelopeCorrelation(input, y, best.lag, begin, end), 0.99);
    std::remove(path.c_str());
}

TEST_F(CodecModule, GarbageFramesDecodeAndTheDecoderRecovers)
{
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> byte(0, 255);
    std::array<std::int16_t, kCodecFrameSamples> pcm{};
    std::vector<Frame> garbage(200);
    for (auto& f : garbage)
        std::generate(f.begin(), f.end(), [&] { return static_cast<std::uint8_t>(byte(rng)); });
    garbage[0].fill(0x00);
    garbage[1].fill(0xFF);
    garbage[2].fill(0xFC); // code-3 packets claiming many frames
    for (const auto& f : garbage)
        codec.decode(f, pcm);

    // After the garbage, a reset decoder handles a real stream as before.
    codec.resetDecoder();
    const auto x = test::tone(440, kCodecFrameSamples * 34);
    const auto y = decodeAll(codec, encodeAll(codec, x));
    EXPECT_GE(test::bestSnrLag(x, y, 480, 2400, x.size() - 480).score, 10.0);
}

TEST_F(CodecModule, ResetDecoderForgetsTheEarlierStream)
{
    const auto frames = encodeAll(codec, test::glide(4000));
    VoiceCodec fresh;
    ASSERT_EQ(fresh.LoadCodecLibrary(), 1);
    const auto expected = decodeAll(fresh, frames);

    decodeAll(codec, encodeAll(codec, test::tone(300, 4000)));
    codec.resetDecoder();
    EXPECT_EQ(decodeAll(codec, frames), expected);
}

TEST(CodecModuleLoading, MissingBrokenOrRelativeModuleIsRefusedWithoutCrash)
{
    const std::string dir = executableDir();
    ASSERT_FALSE(dir.empty());
    const std::vector<std::string> refused{
        dir + "/no_such_module.so",
        dir + "/broken_codec.so", // lacks three of the four entry points
        "Temp_dll.so",            // bare names would go through the library search order
    };
    for (const auto& path : refused) {
        VoiceCodec codec;
        EXPECT_EQ(codec.loadFrom(path), 0) << path;
        EXPECT_FALSE(codec.isLoaded());
        std::array<std::int16_t, kCodecFrameSamples> pcm;
        pcm.fill(123);
        Frame frame;
        frame.fill(7);
        EXPECT_FALSE(codec.decode(frame, pcm));
        EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](auto s) { return s == 0; }));
        EXPECT_FALSE(codec.encode(pcm, frame));
        codec.resetDecoder();
    }
}

} // namespace
} // namespace norvelo
