// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Signal measures for the voice tests: test tones, Goertzel power, segmental SNR and
// normalised correlation after a best-lag search.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>
#include <vector>

namespace norvelo::test {

inline std::vector<std::int16_t> tone(double hz, std::size_t samples, double amplitude = 8000.0,
                                      double rate = 8000.0)
{
    std::vector<std::int16_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
    return out;
}

// A speech-like test signal without a short period: a tone gliding up and down between 300
// and 1,200 Hz under a slow amplitude envelope. Its lag is unambiguous for alignment.
inline std::vector<std::int16_t> glide(std::size_t samples, double rate = 8000.0)
{
    std::vector<std::int16_t> out(samples);
    double phase = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double hz = 750 + 450 * std::sin(2 * std::numbers::pi * 0.7 * t);
        phase += 2 * std::numbers::pi * hz / rate;
        const double env = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 1.9 * t);
        out[i] = static_cast<std::int16_t>(std::lround(9000 * env * std::sin(phase)));
    }
    return out;
}

// A tune of steady 240 ms notes between 300 and 1,000 Hz with short fades. Each note is
// stationary, as a speech codec likes; the sequence of notes makes its lag unambiguous.
inline std::vector<std::int16_t> melody(std::size_t samples, double rate = 8000.0)
{
    static constexpr double kNotes[] = {440, 660, 520, 880, 392, 740, 300, 990,
                                        587, 349, 830, 466, 700, 330, 622, 950};
    const std::size_t noteLen = static_cast<std::size_t>(rate * 0.24);
    const std::size_t fade = static_cast<std::size_t>(rate * 0.01);
    std::vector<std::int16_t> out(samples);
    double phase = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t note = i / noteLen, at = i % noteLen;
        const double hz = kNotes[note % std::size(kNotes)];
        phase += 2 * std::numbers::pi * hz / rate;
        const double env = std::min({1.0, double(at) / fade, double(noteLen - at) / fade});
        out[i] = static_cast<std::int16_t>(std::lround(8000 * env * std::sin(phase)));
    }
    return out;
}

// Speech-like test signal: voiced syllables of a glottal pulse train whose pitch drifts between
// 100 and 220 Hz, shaped by three formants that move from syllable to syllable, with a breath of
// noise, rising and falling loudness and short pauses between words. Deterministic.
inline std::vector<std::int16_t> speechLike(std::size_t samples, double rate = 8000.0)
{
    struct Vowel {
        double f1, f2, f3;
    };
    static constexpr Vowel kVowels[] = {{730, 1090, 2440}, {270, 2290, 3010}, {530, 1840, 2480},
                                        {300, 870, 2240},  {660, 1720, 2410}, {440, 1020, 2240},
                                        {490, 1350, 1690}, {390, 1990, 2550}};
    // Two-pole resonator per formant, bandwidth about 80 Hz.
    struct Resonator {
        double a1 = 0, a2 = 0, g = 0, y1 = 0, y2 = 0;
        void tune(double hz, double rate)
        {
            const double r = std::exp(-std::numbers::pi * 80.0 / rate);
            a1 = 2 * r * std::cos(2 * std::numbers::pi * hz / rate);
            a2 = -r * r;
            g = 1 - r;
        }
        double step(double x)
        {
            const double y = g * x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    std::vector<std::int16_t> out(samples);
    std::array<Resonator, 3> formants;
    const std::size_t syllable = static_cast<std::size_t>(rate * 0.22);
    std::uint32_t noise = 12345;
    double phase = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        const std::size_t n = i / syllable, at = i % syllable;
        if (at == 0) {
            const Vowel& v = kVowels[(n * 5) % std::size(kVowels)];
            formants[0].tune(v.f1, rate);
            formants[1].tune(v.f2, rate);
            formants[2].tune(v.f3, rate);
        }
        const double t = double(i) / rate;
        const double pitch = 160 + 60 * std::sin(2 * std::numbers::pi * 0.8 * t) +
                             15 * std::sin(2 * std::numbers::pi * 5.3 * t);
        phase += pitch / rate;
        double pulse = 0;
        if (phase >= 1) {
            phase -= 1;
            pulse = 1;
        }
        noise = noise * 1664525u + 1013904223u;
        const double breath = (double(noise >> 8) / double(1u << 24) - 0.5) * 0.05;
        // Every fourth syllable is a pause; the others rise and fall.
        const bool pause = n % 4 == 3;
        const double shape = std::sin(std::numbers::pi * double(at) / double(syllable));
        const double env = pause ? 0.0 : shape * (0.6 + 0.4 * std::sin(double(n) * 1.7));
        const double x = (pulse + breath) * env;
        const double y =
            formants[0].step(x) * 1.0 + formants[1].step(x) * 0.5 + formants[2].step(x) * 0.25;
        out[i] = static_cast<std::int16_t>(std::clamp(std::lround(y * 150000.0), -32767L, 32767L));
    }
    return out;
}

// Correlation of the loudness contours of x[i] and y[i + lag]: the level in dB of each 10 ms
// block, floored at -60 dB below full scale so that pauses count as quiet, not as minus infinity.
inline double envelopeCorrelation(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                                  std::size_t lag, std::size_t begin, std::size_t end)
{
    constexpr std::size_t kBlock = 80;
    std::vector<double> ex, ey;
    for (std::size_t s = begin; s + kBlock <= end && s + kBlock + lag <= y.size(); s += kBlock) {
        double px = 0, py = 0;
        for (std::size_t i = s; i < s + kBlock; ++i) {
            px += double(x[i]) * x[i];
            py += double(y[i + lag]) * y[i + lag];
        }
        const double floor = 32768.0 * 32768.0 * 1e-6;
        ex.push_back(10 * std::log10(px / kBlock + floor));
        ey.push_back(10 * std::log10(py / kBlock + floor));
    }
    if (ex.size() < 2)
        return 0;
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < ex.size(); ++i) {
        mx += ex[i];
        my += ey[i];
    }
    mx /= double(ex.size());
    my /= double(ey.size());
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < ex.size(); ++i) {
        xy += (ex[i] - mx) * (ey[i] - my);
        xx += (ex[i] - mx) * (ex[i] - mx);
        yy += (ey[i] - my) * (ey[i] - my);
    }
    return (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0.0;
}

inline double goertzelPower(std::span<const std::int16_t> x, double hz, double rate = 8000.0)
{
    const double w = 2 * std::numbers::pi * hz / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (auto v : x) {
        const double s = double(v) + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Mean over 240-sample segments of the SNR of y[i + lag] against x[i], each segment's value
// held to -10..35 dB as usual for this measure.
inline double segmentalSnr(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                           std::size_t lag, std::size_t begin, std::size_t end)
{
    double sum = 0;
    int segments = 0;
    for (std::size_t s = begin; s + 240 <= end && s + 240 + lag <= y.size(); s += 240) {
        double sig = 0, noise = 0;
        for (std::size_t i = s; i < s + 240; ++i) {
            sig += double(x[i]) * x[i];
            const double d = double(x[i]) - y[i + lag];
            noise += d * d;
        }
        sum += std::clamp(10 * std::log10((sig + 1) / (noise + 1)), -10.0, 35.0);
        ++segments;
    }
    return segments ? sum / segments : -10.0;
}

struct LagScore {
    std::size_t lag = 0;
    double score = -1e9;
};

inline LagScore bestSnrLag(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                           std::size_t maxLag, std::size_t begin, std::size_t end)
{
    LagScore best;
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
        const double v = segmentalSnr(x, y, lag, begin, end);
        if (v > best.score)
            best = {lag, v};
    }
    return best;
}

// Normalised correlation of x[begin..end) with y shifted by lag.
inline double correlation(std::span<const std::int16_t> x, std::span<const std::int16_t> y,
                          std::size_t lag, std::size_t begin, std::size_t end)
{
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = begin; i < end && i + lag < y.size(); ++i) {
        xy += double(x[i]) * y[i + lag];
        xx += double(x[i]) * x[i];
        yy += double(y[i + lag]) * y[i + lag];
    }
    return (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0.0;
}

// The mean magnitude of each 10 ms (80 samples at 8 kHz): the speech's loudness over time,
// which survives a codec's changes to the waveform.
inline std::vector<std::int16_t> energyEnvelope(std::span<const std::int16_t> s)
{
    std::vector<std::int16_t> e(s.size() / 80);
    for (std::size_t i = 0; i < e.size(); ++i) {
        double sum = 0;
        for (std::size_t k = 0; k < 80; ++k)
            sum += std::abs(double(s[80 * i + k]));
        e[i] = static_cast<std::int16_t>(sum / 80);
    }
    return e;
}

// The best normalised correlation of `x` anywhere in `y`: first on the energy envelopes, then
// on the waveform around the envelope's lag.
inline LagScore findAnywhere(std::span<const std::int16_t> x, std::span<const std::int16_t> y)
{
    const auto ex = energyEnvelope(x), ey = energyEnvelope(y);
    LagScore coarse;
    for (std::size_t lag = 0; lag + ex.size() <= ey.size(); ++lag) {
        const double c = correlation(ex, ey, lag, 0, ex.size());
        if (c > coarse.score)
            coarse = {lag, c};
    }
    LagScore fine;
    const std::size_t centre = coarse.lag * 80;
    for (std::size_t lag = centre > 160 ? centre - 160 : 0;
         lag <= centre + 160 && lag + x.size() <= y.size(); ++lag) {
        const double c = correlation(x, y, lag, 0, x.size());
        if (c > fine.score)
            fine = {lag, c};
    }
    return fine;
}

} // namespace norvelo::test
