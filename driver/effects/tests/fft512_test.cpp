// The converter chain's 512-point transform against the DFT evaluated here in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <vector>

#include "fft512.h"

namespace {

constexpr int N = 512;

std::vector<std::complex<double>> Dft(const std::vector<Ipp32fc> &x) {
    std::vector<std::complex<double>> X(N);
    for (int k = 0; k < N; ++k) {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < N; ++n) {
            const double a = -2.0 * M_PI * double((k * n) % N) / N;
            sum += std::complex<double>(x[n].re, x[n].im) * std::complex<double>(std::cos(a), std::sin(a));
        }
        X[k] = sum;
    }
    return X;
}

struct SignalCase {
    const char *name;
    std::vector<Ipp32fc> (*make)();
};

std::vector<Ipp32fc> Impulse() {
    std::vector<Ipp32fc> x(N, Ipp32fc{0, 0});
    x[37] = {1.0f, -0.5f};
    return x;
}
std::vector<Ipp32fc> OffBinTone() {
    std::vector<Ipp32fc> x(N);
    for (int n = 0; n < N; ++n) x[n] = {float(std::cos(0.3 * n)), float(std::sin(0.71 * n))};
    return x;
}
std::vector<Ipp32fc> Noise() {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> v(-30000.0f, 30000.0f);
    std::vector<Ipp32fc> x(N);
    for (Ipp32fc &s : x) s = {v(random), v(random)};
    return x;
}

class Fft512Signal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Fft512Signal, EqualsTheUnscaledForwardDft) {
    std::vector<Ipp32fc> x = GetParam().make();
    const std::vector<std::complex<double>> expected = Dft(x);
    Fft512(x.data());
    double peak = 0.0, worst = 0.0;
    for (int k = 0; k < N; ++k) peak = std::max(peak, std::abs(expected[k]));
    for (int k = 0; k < N; ++k) worst = std::max(worst, std::abs(std::complex<double>(x[k].re, x[k].im) - expected[k]));
    // Single precision through nine stages.
    EXPECT_LT(worst / peak, 2e-6) << "worst bin error " << worst << " of peak " << peak;
}

INSTANTIATE_TEST_SUITE_P(Signals, Fft512Signal,
                         ::testing::Values(SignalCase{"Impulse", Impulse}, SignalCase{"OffBinTone", OffBinTone},
                                           SignalCase{"Noise", Noise}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Fft512Tables, ReversalPairsAreEveryNineBitReversalOnce) {
    std::set<int> seen;
    for (ULONG p = 0; p < kFft512ReversalPairs; ++p) {
        const int i = g_Fft512Reversal[p][0], j = g_Fft512Reversal[p][1];
        int r = 0;
        for (int b = 0; b < 9; ++b) r |= ((i >> b) & 1) << (8 - b);
        EXPECT_EQ(r, j) << i;
        EXPECT_LT(i, j);
        EXPECT_TRUE(seen.insert(i).second && seen.insert(j).second) << i;
    }
    int palindromes = 0;
    for (int i = 0; i < N; ++i) {
        int r = 0;
        for (int b = 0; b < 9; ++b) r |= ((i >> b) & 1) << (8 - b);
        palindromes += r == i;
    }
    EXPECT_EQ(seen.size() + size_t(palindromes), size_t(N));
}

}  // namespace
