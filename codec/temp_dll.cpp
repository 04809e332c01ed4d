// SPDX-License-Identifier: GPL-3.0-or-later

// The voice codec module. Callers hand in state rooms of a fixed size and never look inside;
// the Opus encoder and decoder do not fit in them, so the module keeps its own objects and
// remembers which room each belongs to. A room that was never initialised is simply unknown:
// encoding it yields silence and decoding it yields silence, so a careless caller cannot make
// the module read a pointer out of uninitialised memory.
//
// One frame's layout and the encoder's settings are in voice_frames.h.

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "voice_frames.h"

namespace {

using namespace norvelo::codec;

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
        if (!configureEncoder(slot.get())) {
            m_encoders.erase(room);
            return 0;
        }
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
