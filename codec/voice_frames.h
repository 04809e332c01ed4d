// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One voice frame of the codec module: 30 ms of 8 kHz speech as three 10 ms Opus packets at a
// constant bit rate, of 17, 17 and 16 bytes, back to back: exactly 50 bytes, the size peers
// expect. The module and its benchmark share this, so what is measured is what is shipped.

#include <opus.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace norvelo::codec {

inline constexpr int kSampleRate = 8000;
inline constexpr int kFrameSamples = 240;
inline constexpr int kSubSamples = 80;
inline constexpr std::array<int, 3> kSubBytes{17, 17, 16};
inline constexpr int kFrameBytes = 50;
inline constexpr int kBitRate = 13600; // 17 bytes per 10 ms

// The encoder's search effort, chosen by measurement (bench/codec_bench, the complexity sweep):
// at this constant narrow-band rate the encoder runs SILK, whose cost grows about threefold from
// complexity 2 to 10 while the decoded speech stays as close to the input (segmental SNR and
// loudness contour within measurement noise). Below 2 the waveform drifts further from the
// input: a voice path's end-to-end correlation falls under 0.8.
inline constexpr int kEncoderComplexity = 2;

inline bool configureEncoder(OpusEncoder* enc, int complexity = kEncoderComplexity)
{
    return opus_encoder_ctl(enc, OPUS_SET_VBR(0)) == OPUS_OK &&
           opus_encoder_ctl(enc, OPUS_SET_BITRATE(kBitRate)) == OPUS_OK &&
           opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_NARROWBAND)) == OPUS_OK &&
           opus_encoder_ctl(enc, OPUS_SET_COMPLEXITY(complexity)) == OPUS_OK;
}

// 1 when every packet came out at its size; a packet that did not is zeroed.
inline int encodeFrame(OpusEncoder* enc, unsigned char* out, const std::int16_t* pcm)
{
    int offset = 0;
    int ok = 1;
    for (std::size_t k = 0; k < kSubBytes.size(); ++k) {
        unsigned char* dst = out + offset;
        const int want = kSubBytes[k];
        int n = opus_encode(enc, pcm + k * kSubSamples, kSubSamples, dst, want);
        // At a constant bit rate the packet already has the wanted size; padding keeps the
        // layout fixed should the encoder ever come out short.
        if (n > 0 && n < want && opus_packet_pad(dst, n, want) == OPUS_OK)
            n = want;
        if (n != want) {
            std::memset(dst, 0, static_cast<std::size_t>(want));
            ok = 0;
        }
        offset += want;
    }
    return ok;
}

// 1 when every packet decoded; a damaged one is concealed.
inline int decodeFrame(OpusDecoder* dec, std::int16_t* pcm, const unsigned char* in)
{
    int offset = 0;
    int ok = 1;
    for (std::size_t k = 0; k < kSubBytes.size(); ++k) {
        std::int16_t* dst = pcm + k * kSubSamples;
        int n = opus_decode(dec, in + offset, kSubBytes[k], dst, kSubSamples, 0);
        if (n != kSubSamples) {
            // A damaged packet is concealed from the decoder's history, as for a lost one.
            n = opus_decode(dec, nullptr, 0, dst, kSubSamples, 0);
            ok = 0;
        }
        if (n != kSubSamples)
            std::memset(dst, 0, sizeof(std::int16_t) * kSubSamples);
        offset += kSubBytes[k];
    }
    return ok;
}

} // namespace norvelo::codec
