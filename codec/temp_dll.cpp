// SPDX-License-Identifier: GPL-3.0-or-later

// The voice codec module. Callers hand in state rooms of a fixed size and never look inside;
// the Opus encoder and decoder do not fit in them, so the module keeps its own objects and
// remembers which room each belongs to. A room that was never initialised is simply unknown:
// encoding it yields silence and decoding it yields silence, so a careless caller cannot make
// the module read a pointer out of uninitialised memory.
//
// One frame is 30 ms of 8 kHz speech. It travels as three 10 ms Opus packets at a constant bit
// rate, of 17, 17 and 16 bytes, back to back: exactly 50 bytes, the size peers expect.

#include <opus.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr int kSampleRate = 8000;
constexpr int kFrameSamples = 240;
constexpr int kSubSamples = 80;
constexpr std::array<int, 3> kSubBytes{17, 17, 16};
constexpr int kFrameBytes = 50;
constexpr int kBitRate = 13600; // 17 bytes per 10 ms

struct EncoderDeleter {
    void operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }
};
struct DecoderDeleter {
    void operator()(OpusDecoder* d) const { opus_decoder_destroy(d); }
};

class Registry {
public:
    int initEncoder(const void* room)
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_encoders[room];
        if (slot) {
            opus_encoder_ctl(slot.get(), OPUS_RESET_STATE);
            return 1;
        }
        int err = OPUS_OK;
        slot.reset(opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &err));
        if (err != OPUS_OK || !slot) {
            m_encoders.erase(room);
            return 0;
        }
        opus_encoder_ctl(slot.get(), OPUS_SET_VBR(0));
        opus_encoder_ctl(slot.get(), OPUS_SET_BITRATE(kBitRate));
        opus_encoder_ctl(slot.get(), OPUS_SET_BANDWIDTH(OPUS_BANDWIDTH_NARROWBAND));
        opus_encoder_ctl(slot.get(), OPUS_SET_COMPLEXITY(10));
        return 1;
    }

    int initDecoder(const void* room)
    {
        std::lock_guard lock(m_mutex);
        auto& slot = m_decoders[room];
        if (slot) {
            opus_decoder_ctl(slot.get(), OPUS_RESET_STATE);
            return 1;
        }
        int err = OPUS_OK;
        slot.reset(opus_decoder_create(kSampleRate, 1, &err));
        if (err != OPUS_OK || !slot) {
            m_decoders.erase(room);
            return 0;
        }
        return 1;
    }

    // The caller of one room is one thread at a time (one encoder per capture thread, one
    // decoder per receive path), so the objects are used outside the lock; the lock only
    // guards the maps, which change when some room is initialised.
    OpusEncoder* encoder(const void* room)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_encoders.find(room);
        return it == m_encoders.end() ? nullptr : it->second.get();
    }

    OpusDecoder* decoder(const void* room)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_decoders.find(room);
        return it == m_decoders.end() ? nullptr : it->second.get();
    }

private:
    std::mutex m_mutex;
    std::map<const void*, std::unique_ptr<OpusEncoder, EncoderDeleter>> m_encoders;
    std::map<const void*, std::unique_ptr<OpusDecoder, DecoderDeleter>> m_decoders;
};

Registry& registry()
{
    static Registry r;
    return r;
}

int encodeFrame(OpusEncoder* enc, unsigned char* out, const std::int16_t* pcm)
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

int decodeFrame(OpusDecoder* dec, std::int16_t* pcm, const unsigned char* in)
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

} // namespace

// The four entry points. Results are 1 on success and 0 otherwise; callers may ignore them.
extern "C" {

__attribute__((visibility("default"))) int initEncode(void* state)
{
    return state ? registry().initEncoder(state) : 0;
}

__attribute__((visibility("default"))) int initDecode(void* state)
{
    return state ? registry().initDecoder(state) : 0;
}

__attribute__((visibility("default"))) int encode(void* state, unsigned char* out, const short* in)
{
    if (!out)
        return 0;
    OpusEncoder* enc = state && in ? registry().encoder(state) : nullptr;
    if (!enc) {
        std::memset(out, 0, kFrameBytes);
        return 0;
    }
    return encodeFrame(enc, out, reinterpret_cast<const std::int16_t*>(in));
}

__attribute__((visibility("default"))) int decode(void* state, short* out, const unsigned char* in)
{
    if (!out)
        return 0;
    OpusDecoder* dec = state && in ? registry().decoder(state) : nullptr;
    if (!dec) {
        std::memset(out, 0, sizeof(short) * kFrameSamples);
        return 0;
    }
    return decodeFrame(dec, reinterpret_cast<std::int16_t*>(out), in);
}

} // extern "C"
