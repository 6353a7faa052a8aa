// Sine generation and measurement for the driver's signal tests: the amplitude and phase of one
// frequency by least squares, the frequency of a tone by its zero crossings, and the equaliser's
// response evaluated from its band formula.
#pragma once
#include <cmath>
#include <complex>
#include <vector>

namespace testnodes {

constexpr double kPi = 3.14159265358979323846;

inline std::vector<float> Sine(double hz, double amplitude, double rate, size_t frames, double phase = 0.0) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = float(amplitude * std::sin(2 * kPi * hz * double(i) / rate + phase));
    return out;
}

// Amplitude of the component at hz in x[from, to).
template <typename T>
double Amplitude(const std::vector<T> &x, double hz, double rate, size_t from, size_t to) {
    double c = 0, s = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * kPi * hz * double(i) / rate;
        c += double(x[i]) * std::cos(w);
        s += double(x[i]) * std::sin(w);
    }
    const double n = double(to - from);
    return 2.0 * std::sqrt(c * c + s * s) / n;
}

// Amplitude and phase of the component at hz in x[from, to), by a least-squares fit of its sine
// and cosine (phase 0: a sine).
struct ToneFit {
    double amplitude = 0;
    double phase = 0;
};
template <typename T>
ToneFit FitTone(const std::vector<T> &x, double hz, double rate, size_t from, size_t to) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * kPi * hz * double(i) / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;  // sine part
    const double b = (xc * ss - xs * sc) / det;  // cosine part
    return {std::hypot(a, b), std::atan2(b, a)};
}

// Rising zero crossings, interpolated; 0 when fewer than two.
template <typename T>
double ToneFrequency(const std::vector<T> &x, double rate, size_t from, size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * rate / (last - first) : 0.0;
}

// |1 + sum of (10^(gain_k / 20) - 1) x N_k x (1 - z^-2) / (1 + A_k z^-1 + B_k z^-2)| at hz.
inline double EqResponse(const float *A, const float *B, const float *N, const double *gainDb, double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * kPi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (int k = 0; k < 10; ++k) {
        const double weight = (std::pow(10.0, gainDb[k] / 20.0) - 1.0) * double(N[k]);
        h += weight * (1.0 - z2) / (1.0 + double(A[k]) * z1 + double(B[k]) * z2);
    }
    return std::abs(h);
}

}  // namespace testnodes
