// SPDX-License-Identifier: GPL-3.0-or-later
// Maintainer tool: synthesises the six default sounds as WAV files (22,050 Hz, mono, 16-bit).
// Usage: make_sounds <output folder>
// The WAV files are committed; run this again only to change the sounds.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct Tone {
    double startSec;
    double lengthSec;
    double freqA;
    double freqB = 0; // second partial, 0 = none
    double gain = 0.45;
};

// Sums the tones with short raised-cosine edges so that no tone starts or stops with a click.
std::vector<int16_t> render(const std::vector<Tone>& tones, double totalSec)
{
    std::vector<double> mix(static_cast<std::size_t>(totalSec * kRate), 0.0);
    for (const auto& t : tones) {
        const auto first = static_cast<std::size_t>(t.startSec * kRate);
        const auto count = static_cast<std::size_t>(t.lengthSec * kRate);
        const double edge = 0.008 * kRate;
        for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
            const double x = static_cast<double>(i) / kRate;
            double env = 1.0;
            const double fromEnd = static_cast<double>(count - i);
            if (static_cast<double>(i) < edge)
                env = 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / edge);
            else if (fromEnd < edge)
                env = 0.5 - 0.5 * std::cos(std::numbers::pi * fromEnd / edge);
            double v = std::sin(2 * std::numbers::pi * t.freqA * x);
            if (t.freqB > 0)
                v = 0.5 * (v + std::sin(2 * std::numbers::pi * t.freqB * x));
            mix[first + i] += t.gain * env * v;
        }
    }
    std::vector<int16_t> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        double v = std::fmax(-1.0, std::fmin(1.0, mix[i]));
        out[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

void put16(std::ofstream& f, uint16_t v)
{
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    f.write(b, 2);
}

void put32(std::ofstream& f, uint32_t v)
{
    put16(f, static_cast<uint16_t>(v & 0xffff));
    put16(f, static_cast<uint16_t>(v >> 16));
}

bool writeWav(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    f.write("RIFF", 4);
    put32(f, 36 + dataBytes);
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    f.write("data", 4);
    put32(f, dataBytes);
    for (int16_t s : samples)
        put16(f, static_cast<uint16_t>(s));
    return static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    // Calling: a ring-back tone, two bursts of a 400/450 Hz pair with a pause.
    ok &= writeWav(dir + "/tcall.wav",
                   render({{0.0, 0.4, 400, 450, 0.4}, {0.6, 0.4, 400, 450, 0.4}}, 2.5));

    // Being called: a bright two-note warble repeated, the ring of an incoming call.
    std::vector<Tone> ring;
    for (int k = 0; k < 10; ++k)
        ring.push_back({k * 0.1, 0.1, k % 2 ? 1046.5 : 1318.5, 0, 0.4});
    for (int k = 0; k < 10; ++k)
        ring.push_back({1.2 + k * 0.1, 0.1, k % 2 ? 1046.5 : 1318.5, 0, 0.4});
    ok &= writeWav(dir + "/fcall.wav", render(ring, 2.6));

    // Away: a soft falling two-note chime.
    ok &= writeWav(dir + "/already.wav",
                   render({{0.0, 0.35, 880, 1760, 0.35}, {0.3, 0.6, 659.3, 1318.5, 0.35}}, 1.0));

    // Call ended: three short falling beeps.
    ok &= writeWav(
        dir + "/telstop.wav",
        render({{0.0, 0.15, 660, 0, 0.4}, {0.2, 0.15, 550, 0, 0.4}, {0.4, 0.25, 440, 0, 0.4}},
               0.75));

    // Text message: one short rising ping.
    ok &= writeWav(dir + "/rtxt.wav",
                   render({{0.0, 0.09, 1174.7, 0, 0.35}, {0.08, 0.22, 1568, 0, 0.35}}, 0.4));

    // Urgent message: a fast alternating alarm.
    std::vector<Tone> alarm;
    for (int k = 0; k < 8; ++k)
        alarm.push_back({k * 0.15, 0.15, k % 2 ? 740.0 : 988.0, 0, 0.45});
    ok &= writeWav(dir + "/Alame.wav", render(alarm, 1.3));

    if (!ok) {
        std::fprintf(stderr, "cannot write the sounds into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
