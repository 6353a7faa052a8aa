// A varied, reproducible 16-bit test signal for the AC-3 encoder's tests and benchmark: it
// cycles through tones, loud full-band noise, attacks after silence, a sweep, a full-scale
// square and quiet noise, three frames each, different on every channel. Any sample can be
// asked for in any order.
#pragma once

#include <cmath>
#include <cstdint>

namespace ac3signal {

constexpr int kSegmentSamples = 3 * 1536;
constexpr int kSegments = 6;

// Uniform in [-1, 1), a pure function of its arguments.
inline double Noise(int ch, int n) {
    uint64_t z = (static_cast<uint64_t>(static_cast<uint32_t>(ch)) << 32) + static_cast<uint32_t>(n) +
                 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

inline int16_t Clip(double x) {
    const double v = std::lround(x * 32767);
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

inline int16_t Sample(int ch, int n) {
    constexpr double kPi = 3.14159265358979323846;
    const int segment = (n / kSegmentSamples) % kSegments;
    const int t = n % kSegmentSamples;
    const double time = n / 48000.0;
    switch (segment) {
        case 0: {  // a chord, a different root on every channel
            const double root = 110.0 * (1 + ch);
            return Clip(0.2 * std::sin(2 * kPi * root * time) + 0.15 * std::sin(2 * kPi * root * 1.5 * time) +
                        0.1 * std::sin(2 * kPi * root * 2.52 * time));
        }
        case 1:  // loud white noise over the whole band
            return Clip(0.7 * Noise(ch, n));
        case 2: {  // silence, then decaying noise bursts every 1100 samples
            const int phase = (t + 97 * ch) % 1100;
            if (t < 700) {
                return 0;
            }
            return Clip(0.8 * std::exp(-phase / 150.0) * Noise(ch + 8, n));
        }
        case 3: {  // a rising sweep over a low tone
            const double f = 200.0 + 4000.0 * t / kSegmentSamples * (1 + ch);
            return Clip(0.3 * std::sin(kPi * f * t / 48000.0) + 0.2 * std::sin(2 * kPi * 55.0 * time));
        }
        case 4: {  // full-scale square
            const int period = 96 + 14 * ch;
            return static_cast<int16_t>((t % period) < period / 2 ? 32767 : -32768);
        }
        default:  // quiet noise, below the transient detector's floor
            return Clip(0.001 * Noise(ch + 16, n));
    }
}

}  // namespace ac3signal
