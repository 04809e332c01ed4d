// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/wav_file.h"

#include "protocol/wire.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace norvelo {

namespace {

constexpr std::uint32_t kRate = 8000;
constexpr std::size_t kHeaderBytes = 44;
// Larger files are not voice clips; refusing them keeps a stray path from filling memory.
constexpr std::size_t kMaxFileBytes = 64u * 1024 * 1024;

std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t dataBytes)
{
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(h.data(), "RIFF", 4);
    wire::storeU32(h.data() + 4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    wire::storeU32(h.data() + 16, 16);
    wire::storeU16(h.data() + 20, 1); // PCM
    wire::storeU16(h.data() + 22, 1); // mono
    wire::storeU32(h.data() + 24, kRate);
    wire::storeU32(h.data() + 28, kRate * 2);
    wire::storeU16(h.data() + 32, 2);
    wire::storeU16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    wire::storeU32(h.data() + 40, dataBytes);
    return h;
}

} // namespace

Result<std::vector<std::int16_t>> parseVoiceWav(std::span<const std::uint8_t> bytes)
{
    wire::Reader r(bytes);
    if (!r.has(0, 12) || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return Error{0, "not a WAV file"};
    bool haveFormat = false;
    std::size_t pos = 12;
    while (r.has(pos, 8)) {
        const auto id = bytes.subspan(pos, 4);
        const std::uint32_t size = r.u32(pos + 4);
        const std::size_t body = pos + 8;
        const std::size_t avail = bytes.size() - body;
        if (std::memcmp(id.data(), "fmt ", 4) == 0) {
            if (size < 16 || !r.has(body, 16))
                return Error{0, "damaged WAV format chunk"};
            if (r.u16(body) != 1 || r.u16(body + 2) != 1 || r.u32(body + 4) != kRate ||
                r.u16(body + 14) != 16)
                return Error{0, "WAV file is not 8 kHz mono 16-bit PCM"};
            haveFormat = true;
        } else if (std::memcmp(id.data(), "data", 4) == 0) {
            if (!haveFormat)
                return Error{0, "WAV data before its format"};
            // A writer that was cut off leaves the size short or open-ended; take what is there.
            const std::size_t n = (size == 0 || size > avail ? avail : size) / 2;
            std::vector<std::int16_t> samples(n);
            for (std::size_t i = 0; i < n; ++i)
                samples[i] = static_cast<std::int16_t>(wire::loadU16(bytes.data() + body + 2 * i));
            return samples;
        }
        if (size > avail)
            break;
        pos = body + size + (size & 1u);
    }
    return Error{0, "WAV file has no data"};
}

Result<std::vector<std::int16_t>> readVoiceWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error{errno, "cannot open " + path};
    std::vector<std::uint8_t> bytes;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    if (size < 0 || static_cast<std::size_t>(size) > kMaxFileBytes)
        return Error{0, "unusable WAV file " + path};
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return Error{errno, "cannot read " + path};
    return parseVoiceWav(bytes);
}

WavWriter::~WavWriter()
{
    finish();
}

Result<bool> WavWriter::open(const std::string& path)
{
    finish();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return Error{errno, "cannot create " + path};
    m_dataBytes = 0;
    const auto h = header(0);
    std::fwrite(h.data(), 1, h.size(), m_file);
    return true;
}

bool WavWriter::append(std::span<const std::int16_t> samples)
{
    if (!m_file)
        return false;
    std::array<std::uint8_t, 2 * 960> buf{};
    while (!samples.empty()) {
        const std::size_t n = std::min<std::size_t>(samples.size(), buf.size() / 2);
        for (std::size_t i = 0; i < n; ++i)
            wire::storeU16(buf.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
        if (std::fwrite(buf.data(), 1, 2 * n, m_file) != 2 * n)
            return false;
        m_dataBytes += 2 * n;
        samples = samples.subspan(n);
    }
    return true;
}

void WavWriter::finish()
{
    if (!m_file)
        return;
    const auto h =
        header(static_cast<std::uint32_t>(std::min<std::uint64_t>(m_dataBytes, 0xFFFFFFD0u)));
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), m_file);
    std::fclose(m_file);
    m_file = nullptr;
}

bool writeVoiceWav(const std::string& path, std::span<const std::int16_t> samples)
{
    WavWriter w;
    if (!w.open(path))
        return false;
    const bool ok = w.append(samples);
    w.finish();
    return ok;
}

} // namespace norvelo
