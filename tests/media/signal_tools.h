// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Signal measures for the voice tests: test tones, Goertzel power, segmental SNR and
// normalised correlation after a best-lag search.

#include <algorithm>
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

} // namespace norvelo::test
