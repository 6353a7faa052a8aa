// The all-pass crossover: its bands add up to an all-pass, split power-complementarily at the
// cutoff, pass DC and the top of the band each in one band only, and keep their history across a
// cutoff change.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "allpass_crossover.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Responses {
    std::vector<double> low, high;
};

// Impulse responses of both bands; the constant answer to the crossover's anti-denormal offset
// is measured with a silent run and taken off.
Responses ImpulseResponses(float cutoff, float rate, size_t length) {
    CAllpassCrossover impulse = {}, silent = {};
    impulse.Init(cutoff, rate);
    silent.Init(cutoff, rate);
    std::vector<float> in(length, 0.0f), zeros(length, 0.0f), hi(length), lo(length), hi0(length), lo0(length);
    in[0] = 1000.0f;
    impulse.Process(in.data(), hi.data(), lo.data(), ULONG(length));
    silent.Process(zeros.data(), hi0.data(), lo0.data(), ULONG(length));
    Responses r;
    for (size_t n = 0; n < length; ++n) {
        r.low.push_back((double(lo[n]) - lo0[n]) / 1000.0);
        r.high.push_back((double(hi[n]) - hi0[n]) / 1000.0);
    }
    return r;
}

std::complex<double> At(const std::vector<double> &h, double frequency, double rate) {
    std::complex<double> sum = 0.0;
    const double w = 2.0 * kPi * frequency / rate;
    for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * double(n));
    return sum;
}

struct SplitCase {
    const char *name;
    float cutoff;
    float rate;
};

class CrossoverSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CrossoverSplit, BandsSumToFlatAllPassAndMeetAtCutoff) {
    const SplitCase c = GetParam();
    const Responses r = ImpulseResponses(c.cutoff, c.rate, 32768);

    std::vector<double> sum(r.low.size());
    for (size_t n = 0; n < sum.size(); ++n) sum[n] = r.low[n] + r.high[n];

    // Log-spaced from 10 Hz to 0.49 of the rate.
    for (double f = 10.0; f < 0.49 * c.rate; f *= 1.25) {
        const std::complex<double> low = At(r.low, f, c.rate), high = At(r.high, f, c.rate);
        EXPECT_NEAR(std::abs(At(sum, f, c.rate)), 1.0, 1e-4) << f << " Hz";
        EXPECT_NEAR(std::norm(low) + std::norm(high), 1.0, 2e-4) << f << " Hz";
        if (f < c.cutoff / 4) {
            EXPECT_GT(std::abs(low), 0.99) << f << " Hz";
        }
        if (f > c.cutoff * 4) {
            EXPECT_GT(std::abs(high), 0.99) << f << " Hz";
        }
    }
    EXPECT_NEAR(std::abs(At(r.low, c.cutoff, c.rate)), std::sqrt(0.5), 2e-3);
    EXPECT_NEAR(std::abs(At(r.high, c.cutoff, c.rate)), std::sqrt(0.5), 2e-3);
}

INSTANTIATE_TEST_SUITE_P(Cutoffs, CrossoverSplit,
                         ::testing::Values(SplitCase{"Decoder80Hz44k", 80.0f, 44100.0f},
                                           SplitCase{"Decoder80Hz48k", 80.0f, 48000.0f},
                                           SplitCase{"Bass40Hz48k", 40.0f, 48000.0f},
                                           SplitCase{"Bass100Hz48k", 100.0f, 48000.0f},
                                           SplitCase{"Bass1000Hz96k", 1000.0f, 96000.0f}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Crossover, DcGoesLowAndHalfRateGoesHigh) {
    const ULONG n = 48000;
    CAllpassCrossover dc = {}, top = {};
    dc.Init(80.0f, 48000.0f);
    top.Init(80.0f, 48000.0f);
    std::vector<float> ones(n, 1.0f), alternating(n), hi(n), lo(n);
    for (ULONG i = 0; i < n; ++i) alternating[i] = (i & 1) ? -1.0f : 1.0f;

    dc.Process(ones.data(), hi.data(), lo.data(), n);
    EXPECT_NEAR(lo[n - 1], 1.00001f, 1e-6f);
    EXPECT_NEAR(hi[n - 1], 0.0f, 1e-6f);

    top.Process(alternating.data(), hi.data(), lo.data(), n);
    for (ULONG i = n - 4; i < n; ++i) {
        EXPECT_NEAR(std::fabs(hi[i]), 1.0f, 2e-5f) << i;
        EXPECT_NEAR(lo[i], 1e-5f, 1e-6f) << i;  // only the anti-denormal offset
    }
}

// The bass manager and the decoder pass the input as the high-band output.
TEST(Crossover, InPlaceHighBandMatchesSeparateBuffers) {
    const ULONG n = 4096;
    std::vector<float> in(n), hi(n), lo(n), inPlace(n), lo2(n);
    unsigned seed = 12345;
    for (ULONG i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        in[i] = float(int(seed >> 16) % 20000 - 10000);
    }
    inPlace = in;
    CAllpassCrossover a = {}, b = {};
    a.Init(100.0f, 48000.0f);
    b.Init(100.0f, 48000.0f);
    a.Process(in.data(), hi.data(), lo.data(), n);
    b.Process(inPlace.data(), inPlace.data(), lo2.data(), n);
    EXPECT_EQ(inPlace, hi);
    EXPECT_EQ(lo2, lo);
}

// A cutoff change while playing must not restart the filters (no click from cleared history),
// while Init starts from silence.
TEST(Crossover, SetCutoffKeepsHistoryAndInitClearsIt) {
    const ULONG n = 256;
    std::vector<float> in(2 * n), hiA(2 * n), loA(2 * n), hiB(2 * n), loB(2 * n), hiC(2 * n), loC(2 * n);
    for (ULONG i = 0; i < 2 * n; ++i) in[i] = float(8000.0 * std::sin(0.01 * i));
    CAllpassCrossover straight = {}, retuned = {}, restarted = {};
    straight.Init(120.0f, 48000.0f);
    retuned.Init(120.0f, 48000.0f);
    restarted.Init(120.0f, 48000.0f);

    straight.Process(in.data(), hiA.data(), loA.data(), 2 * n);
    retuned.Process(in.data(), hiB.data(), loB.data(), n);
    restarted.Process(in.data(), hiC.data(), loC.data(), n);
    retuned.SetCutoff(120.0f, 48000.0f);
    restarted.Init(120.0f, 48000.0f);
    retuned.Process(in.data() + n, hiB.data() + n, loB.data() + n, n);
    restarted.Process(in.data() + n, hiC.data() + n, loC.data() + n, n);

    EXPECT_EQ(hiB, hiA);
    EXPECT_EQ(loB, loA);
    // Restarted from silence, the second half differs where the history mattered.
    EXPECT_GT(std::fabs(loC[n] - loA[n]), 1.0f);
}

}  // namespace
