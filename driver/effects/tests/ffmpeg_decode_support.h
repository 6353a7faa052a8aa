// What the encoder tests share around ffmpeg: whether it is there, scratch files, reading its
// float output, and fitting a tone to what it decoded.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace decodetest {

constexpr double kPi = 3.14159265358979323846;

inline bool FfmpegPresent() {
    return std::system("ffmpeg -version > /dev/null 2>&1") == 0;
}

// A scratch file of this process, "klevra_<kind>_<pid>_<name>" in TMPDIR (or /tmp).
inline std::string TempPath(const std::string &kind, const std::string &name) {
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/klevra_" + kind + "_" + std::to_string(::getpid()) + "_" + name;
}

// The samples of an f32le file; left empty when the file is missing.
inline void ReadFloats(const std::string &path, std::vector<float> *samples) {
    std::ifstream pf(path, std::ios::binary | std::ios::ate);
    if (!pf) return;
    const auto bytes = static_cast<size_t>(pf.tellg());
    samples->resize(bytes / sizeof(float));
    pf.seekg(0);
    pf.read(reinterpret_cast<char *>(samples->data()), static_cast<std::streamsize>(bytes));
}

// Least-squares fit of a sinusoid of known frequency over [from, from + count) of a 48 kHz
// decode: amplitude and the power of what is left.
struct ToneFit {
    double amplitude;
    double residualPower;
    double SnrDb() const { return 10 * std::log10(amplitude * amplitude / 2 / residualPower); }
};

// Decoded: anything with At(channel, frame).
template <class Decoded>
ToneFit FitTone(const Decoded &d, int ch, double frequency, int from, int count) {
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (int n = from; n < from + count; ++n) {
        const double c = std::cos(2 * kPi * frequency * n / 48000);
        const double s = std::sin(2 * kPi * frequency * n / 48000);
        const double x = d.At(ch, n);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x * c;
        xs += x * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det;
    const double b = (xs * cc - xc * cs) / det;
    double residual = 0;
    for (int n = from; n < from + count; ++n) {
        const double fit =
            a * std::cos(2 * kPi * frequency * n / 48000) + b * std::sin(2 * kPi * frequency * n / 48000);
        const double e = d.At(ch, n) - fit;
        residual += e * e;
    }
    return {std::sqrt(a * a + b * b), residual / count};
}

}  // namespace decodetest
