// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the voice receive path per datagram: gates, reorder store, four decodes and the
// write into the output queue.

#include "media/null_audio_backend.h"
#include "media/voice_audio_engine.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace norvelo;

// Encodes a steady tone into 64 packets, then passes one per iteration to a VoiceAudioEngine that
// plays into a null audio backend. BenchLink plays the part of the call: it reports the audio as
// active and accepts a datagram only when address and port both equal partner, so the loop must
// hand in that same partner as sender. The codec library has to load before the packets are
// encoded.
class BenchLink : public VoiceLink {
public:
    sockaddr_in partner{};
    void sendToPartner(std::span<std::uint8_t>) override {}
    bool isCallAudioActive() const override { return true; }
    bool isFromPartner(const sockaddr_in& from) const override
    {
        return from.sin_addr.s_addr == partner.sin_addr.s_addr && from.sin_port == partner.sin_port;
    }
    int speakerState() const override { return 1; }
};

void ReceiveDatagram(benchmark::State& state)
{
    VoiceCodec codec;
    if (codec.LoadCodecLibrary() != 1) {
        state.SkipWithError("Temp_dll.so not found beside the benchmark");
        return;
    }
    // One stream's worth of real packets, replayed with ever higher sequence numbers.
    std::vector<VoicePacket> packets(64);
    std::vector<std::int16_t> pcm(kCodecFrameSamples);
    for (std::size_t p = 0; p < packets.size(); ++p)
        for (std::size_t k = 0; k < 4; ++k) {
            for (std::size_t i = 0; i < pcm.size(); ++i) {
                // Time runs on across frames and packets, so the tone has no jumps within the set:
                // packet 1, frame 2, sample 5 lies at (960 + 480 + 5) / 8000 = 0.180625 s.
                const double t = double(p * 960 + k * 240 + i) / 8000;
                pcm[i] = static_cast<std::int16_t>(7000 * std::sin(2 * std::numbers::pi * 300 * t));
            }
            codec.encode(std::span(pcm).first<kCodecFrameSamples>(),
                         std::span(packets[p].frames).subspan(k * 50).first<kCodecFrameBytes>());
        }

    NullAudioBackend audio;
    BenchLink link;
    link.partner.sin_family = AF_INET;
    link.partner.sin_port = htons(40000);
    link.partner.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    VoiceAudioEngine engine(audio, codec, link);
    engine.StartVoiceAudio();
    std::uint32_t seq = 1;
    for (auto _ : state) {
        // The index uses seq before it is raised: 1 picks packets[1] and 64 wraps round to
        // packets[0].
        VoicePacket& p = packets[seq % packets.size()];
        p.sequence = seq++;
        const auto bytes = p.serialize();
        engine.onVoiceDatagram(bytes, link.partner);
        state.PauseTiming();
        audio.advance(120); // the speaker keeps up, so the lead limit never drops
        audio.takePlayed();
        state.ResumeTiming();
    }
    engine.StopVoiceAudio();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReceiveDatagram)->Unit(benchmark::kMicrosecond);

} // namespace
