// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The voice codec module (Temp_dll.so) as the voice engine uses it: loaded by absolute path,
// four entry points, and the caller-owned encoder and decoder state rooms.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace norvelo {

inline constexpr std::size_t kCodecFrameSamples = 240; // 30 ms at 8 kHz
inline constexpr std::size_t kCodecFrameBytes = 50;
inline constexpr std::size_t kEncoderStateRoom = 1576;
inline constexpr std::size_t kDecoderStateRoom = 4024;
inline constexpr const char* kCodecModuleName = "Temp_dll.so";

using CodecFrame = std::array<std::uint8_t, kCodecFrameBytes>;

// The folder of the running executable (from /proc/self/exe), without a trailing slash.
std::string executableDir();

class VoiceCodec {
public:
    VoiceCodec() = default;
    ~VoiceCodec();
    VoiceCodec(const VoiceCodec&) = delete;
    VoiceCodec& operator=(const VoiceCodec&) = delete;

    // Loads the module from beside the executable. 1 when loaded (also when it was loaded
    // before), 0 when the module is missing or lacks an entry point.
    int LoadCodecLibrary();
    // The same from an explicit absolute path; a relative path is refused so that the
    // library search order can never pick up some other file of that name.
    int loadFrom(const std::string& absolutePath);
    void unload();
    bool isLoaded() const { return m_encode != nullptr; }

    // Encodes 240 samples into one 50-byte frame; false without the module.
    bool encode(std::span<const std::int16_t, kCodecFrameSamples> pcm,
                std::span<std::uint8_t, kCodecFrameBytes> frame);
    // Decodes one 50-byte frame into 240 samples; without the module the samples are silence
    // and the result is false.
    bool decode(std::span<const std::uint8_t, kCodecFrameBytes> frame,
                std::span<std::int16_t, kCodecFrameSamples> pcm);
    // Starts the decoder afresh, so that one stream's history does not colour the next.
    void resetDecoder();

private:
    using InitFn = int (*)(void*);
    using EncodeFn = int (*)(void*, unsigned char*, const short*);
    using DecodeFn = int (*)(void*, short*, const unsigned char*);

    void* m_handle = nullptr;
    InitFn m_initEncode = nullptr;
    InitFn m_initDecode = nullptr;
    EncodeFn m_encode = nullptr;
    DecodeFn m_decode = nullptr;
    alignas(16) std::array<std::uint8_t, kEncoderStateRoom> m_encoderState{};
    alignas(16) std::array<std::uint8_t, kDecoderStateRoom> m_decoderState{};
};

} // namespace norvelo
