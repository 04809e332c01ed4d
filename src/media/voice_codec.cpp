// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/voice_codec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace norvelo {

// Finds the codec module beside the running program, loads it at run time and passes single frames
// to it. loadFrom() keeps a module only when all four entry points are found, and unload() clears
// them together, so the one pointer isLoaded() tests stands for the whole set. Without a module,
// encode() and decode() fill their output with zeros. The class takes no lock, so callers must
// keep unload() apart from running calls.
std::string executableDir()
{
    std::array<char, PATH_MAX> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    // readlink() writes no terminating zero, so the length comes from n.
    std::string path(buf.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

VoiceCodec::~VoiceCodec()
{
    unload();
}

int VoiceCodec::LoadCodecLibrary()
{
    if (isLoaded())
        return 1;
    const std::string dir = executableDir();
    if (dir.empty())
        return 0;
    return loadFrom(dir + "/" + kCodecModuleName);
}

int VoiceCodec::loadFrom(const std::string& absolutePath)
{
    // A loaded module is kept even when another path is given; changing it takes an unload()
    // first.
    if (isLoaded())
        return 1;
    if (absolutePath.empty() || absolutePath.front() != '/')
        return 0;
    // RTLD_NOW makes unresolved symbols fail here rather than during a call, and RTLD_LOCAL keeps
    // names as general as encode out of other libraries' symbol lookup.
    void* handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return 0;
    auto initEncode = reinterpret_cast<InitFn>(::dlsym(handle, "initEncode"));
    auto initDecode = reinterpret_cast<InitFn>(::dlsym(handle, "initDecode"));
    auto encodeFn = reinterpret_cast<EncodeFn>(::dlsym(handle, "encode"));
    auto decodeFn = reinterpret_cast<DecodeFn>(::dlsym(handle, "decode"));
    if (!initEncode || !initDecode || !encodeFn || !decodeFn) {
        // A module without its full interface is treated as missing rather than half used.
        ::dlclose(handle);
        return 0;
    }
    m_handle = handle;
    m_initEncode = initEncode;
    m_initDecode = initDecode;
    m_encode = encodeFn;
    m_decode = decodeFn;
    m_encoderState.fill(0);
    m_decoderState.fill(0);
    m_initEncode(m_encoderState.data());
    m_initDecode(m_decoderState.data());
    return 1;
}

void VoiceCodec::unload()
{
    if (m_handle)
        ::dlclose(m_handle);
    m_handle = nullptr;
    m_initEncode = m_initDecode = nullptr;
    m_encode = nullptr;
    m_decode = nullptr;
}

bool VoiceCodec::encode(std::span<const std::int16_t, kCodecFrameSamples> pcm,
                        std::span<std::uint8_t, kCodecFrameBytes> frame)
{
    if (!m_encode) {
        std::fill(frame.begin(), frame.end(), std::uint8_t{0});
        return false;
    }
    m_encode(m_encoderState.data(), frame.data(), pcm.data());
    return true;
}

bool VoiceCodec::decode(std::span<const std::uint8_t, kCodecFrameBytes> frame,
                        std::span<std::int16_t, kCodecFrameSamples> pcm)
{
    if (!m_decode) {
        std::fill(pcm.begin(), pcm.end(), std::int16_t{0});
        return false;
    }
    m_decode(m_decoderState.data(), pcm.data(), frame.data());
    return true;
}

void VoiceCodec::resetDecoder()
{
    // Only the decoder state is set up again; the encoder keeps its history.
    if (m_initDecode)
        m_initDecode(m_decoderState.data());
}

} // namespace norvelo
