#include "tone_measure.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace klevra::play {

namespace {
constexpr double kFullScale = 2147483648.0;
constexpr double kPi = 3.141592653589793;
constexpr size_t kMaxFft = size_t(1) << 17;
}  // namespace

ToneEstimate MeasureTone(const std::vector<int32_t> &samples, uint32_t rate) {
    ToneEstimate tone;
    if (samples.empty() || rate == 0) return tone;
    double sum = 0;
    for (int32_t s : samples) sum += (s / kFullScale) * (s / kFullScale);
    const double rms = std::sqrt(sum / double(samples.size()));
    tone.rmsDbfs = rms > 0 ? 20 * std::log10(rms) : -200;

    size_t n = 1;
    while (n * 2 <= samples.size() && n * 2 <= kMaxFft) n *= 2;
    if (n < 64) return tone;
    // The middle of the recording, clear of the start and the end.
    const size_t first = (samples.size() - n) / 2;
    double *in = fftw_alloc_real(n);
    fftw_complex *out = fftw_alloc_complex(n / 2 + 1);
    for (size_t i = 0; i < n; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
        in[i] = window * samples[first + i] / kFullScale;
    }
    fftw_plan plan = fftw_plan_dft_r2c_1d(int(n), in, out, FFTW_ESTIMATE);
    fftw_execute(plan);
    size_t peak = 1;
    double best = 0;
    std::vector<double> magnitude(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        magnitude[k] = std::hypot(out[k][0], out[k][1]);
        if (k > 0 && magnitude[k] > best) {
            best = magnitude[k];
            peak = k;
        }
    }
    double offset = 0;
    if (peak > 0 && peak < n / 2 && magnitude[peak - 1] > 0 && magnitude[peak + 1] > 0) {
        const double a = std::log(magnitude[peak - 1]), b = std::log(magnitude[peak]), c = std::log(magnitude[peak + 1]);
        const double d = a - 2 * b + c;
        if (d != 0) offset = 0.5 * (a - c) / d;
    }
    tone.frequency = (double(peak) + offset) * rate / double(n);
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
    return tone;
}

double ToneAmplitude(const std::vector<int32_t> &samples, uint32_t rate, double frequency) {
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double phase = 2 * kPi * frequency * double(i) / rate;
        const double s = std::sin(phase), c = std::cos(phase), y = samples[i] / kFullScale;
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    if (det == 0) return 0;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

}  // namespace klevra::play
