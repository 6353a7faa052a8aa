// The output stream's fixed-ratio converters and its dither: their tap tables, their impulse
// answers, the tones they pass and stop, the frames they yield per block, and the statistics of
// the dithered 16-bit steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "dither16.h"
#include "kernel_rand.h"
#include "output_rate_converters.h"
#include "signal_measure.h"

namespace {

using testnodes::Amplitude;
using testnodes::Sine;

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

// Runs the upsampler over a whole signal of 128-frame blocks.
std::vector<float> Upsample(const std::vector<float> &input) {
    auto up = std::make_unique<CUpsampler4x>();
    std::vector<float> out(4 * input.size());
    for (size_t b = 0; b + 128 <= input.size(); b += 128) up->Process(&input[b], &out[4 * b]);
    return out;
}

TEST(Upsampler4x, PhaseFiltersAreUnitGainMirroredAndMatchTheirStoredRows) {
    double sum[3] = {};
    for (ULONG k = 0; k < kUpsamplerTaps; ++k) {
        for (int p = 0; p < 3; ++p) sum[p] += kUpsampler4xTaps[k][p];
        EXPECT_EQ(kUpsampler4xTaps[k][3], 0.0f);
        EXPECT_FLOAT_EQ(kUpsampler4xTaps[k][0], kUpsampler4xTaps[31 - k][2]) << "h3 is h1 reversed, tap " << k;
        EXPECT_FLOAT_EQ(kUpsampler4xTaps[k][1], kUpsampler4xTaps[31 - k][1]) << "h2 is symmetric, tap " << k;
    }
    for (double s : sum) EXPECT_NEAR(s, 1.0, 1e-6);
    // The central taps of h1 and h2 as the filter is known by.
    const float h1[4] = {-0.1747556f, 0.89924103f, 0.29689336f, -0.12128083f};
    const float h2[4] = {-0.20325217f, 0.63358325f, 0.63358325f, -0.20325217f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(kUpsampler4xTaps[14 + i][2], h1[i], 1e-3) << "h1 tap " << 14 + i;
        EXPECT_NEAR(kUpsampler4xTaps[14 + i][1], h2[i], 1e-3) << "h2 tap " << 14 + i;
    }
    EXPECT_NEAR(kUpsampler4xTaps[0][2], -1.7240362e-05f, 1e-6);
    EXPECT_NEAR(kUpsampler4xTaps[0][1], -1.42701e-05f, 1e-6);
}

// An impulse: every fourth output is the input 16 frames late, the others are the phase filters'
// taps in reverse order.
TEST(Upsampler4x, ImpulseAnswersWithTheInputDelayedAndThePhaseTaps) {
    std::vector<float> input(256, 0.0f);
    input[0] = 1.0f;
    const std::vector<float> out = Upsample(input);
    for (size_t j = 0; j < 256; ++j) EXPECT_EQ(out[4 * j], j == 16 ? 1.0f : 0.0f) << j;
    for (ULONG j = 0; j < 32; ++j) {
        EXPECT_FLOAT_EQ(out[4 * j + 1], kUpsampler4xTaps[31 - j][2]) << j;
        EXPECT_FLOAT_EQ(out[4 * j + 2], kUpsampler4xTaps[31 - j][1]) << j;
        EXPECT_FLOAT_EQ(out[4 * j + 3], kUpsampler4xTaps[31 - j][0]) << j;
    }
    for (size_t i = 4 * 33; i < out.size(); ++i) EXPECT_EQ(out[i], 0.0f) << i;
}

// Tones in the audio band come out at 192 kHz as the same tone, 64 output frames late.
TEST(Upsampler4x, TonesComeOutAsTheSameToneAtFourTimesTheRate) {
    for (double hz : {1000.0, 10000.0, 18000.0}) {
        SCOPED_TRACE(hz);
        const std::vector<float> input = Sine(hz, 10000.0, 48000.0, 128 * 40);
        const std::vector<float> out = Upsample(input);
        double worst = 0.0;
        for (size_t i = 4 * 256; i < out.size(); ++i) {
            const double ideal = 10000.0 * std::sin(2 * testnodes::kPi * hz * (double(i) - 64.0) / 192000.0);
            worst = std::max(worst, std::fabs(out[i] - ideal));
        }
        EXPECT_LT(worst, 10000.0 * 0.002) << "within -54 dB of the ideal tone";
    }
}

TEST(Decimator6x, TableIsTheLowPassItIsKnownBy) {
    double sum = 0.0;
    for (ULONG k = 0; k < kDecimatorTaps; ++k) sum += kDecimator6xTaps[k];
    EXPECT_EQ(kDecimator6xTaps[71], 0.0f);
    EXPECT_FLOAT_EQ(kDecimator6xTaps[35], 1.0f / 6.0f);
    for (ULONG k = 0; k < 35; ++k) EXPECT_FLOAT_EQ(kDecimator6xTaps[k], kDecimator6xTaps[70 - k]) << k;
    EXPECT_NEAR(sum, 0.9995, 3e-4);
    const float first[4] = {-0.00016693486f, -0.00041201722f, -0.00064586411f, -0.00073381444f};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(kDecimator6xTaps[k], first[k], 2e-5) << k;
}

// 128 frames a call give 21, 21, 22, ... frames; an impulse answers with every sixth tap, the
// first after the sixth input frame.
TEST(Decimator6x, FramesPerBlockAndImpulseAnswer) {
    auto decimator = std::make_unique<CDecimator6x>();
    std::vector<float> input(128, 0.0f), out(22);
    input[0] = 1.0f;
    std::vector<float> all;
    const ULONG expected[6] = {21, 21, 22, 21, 21, 22};
    for (ULONG count : expected) {
        const ULONG frames = decimator->Process(input.data(), out.data(), 128);
        EXPECT_EQ(frames, count);
        all.insert(all.end(), out.begin(), out.begin() + frames);
        input[0] = 0.0f;
    }
    for (ULONG m = 0; m < 12; ++m) EXPECT_FLOAT_EQ(all[m], kDecimator6xTaps[6 * m + 5]) << m;
    for (size_t m = 12; m < all.size(); ++m) EXPECT_EQ(all[m], 0.0f) << m;
}

struct DecimatorCase {
    double hz;
    double lowDb, highDb;
};

// The response at 8 kHz: flat in the pass band, -6 dB at 4 kHz, anything that would alias from
// 5 kHz up at least 40 dB down.
TEST(Decimator6x, PassesTheBandAndStopsWhatWouldAlias) {
    std::complex<double> at4k = 0.0;
    for (ULONG k = 0; k < kDecimatorTaps; ++k)
        at4k += double(kDecimator6xTaps[k]) * std::polar(1.0, -2 * testnodes::kPi * 4000.0 * k / 48000.0);
    EXPECT_NEAR(Db(std::abs(at4k)), -6.0, 0.5) << "the table at 4 kHz";

    const DecimatorCase cases[] = {
        {500, -0.05, 0.05}, {2000, -0.1, 0.05}, {3000, -0.6, 0.1},  {3700, -4.5, -0.5},
        {5000, -200, -40},  {7000, -200, -40},  {12000, -200, -40}, {20000, -200, -40},
    };
    for (const DecimatorCase &c : cases) {
        SCOPED_TRACE(c.hz);
        auto decimator = std::make_unique<CDecimator6x>();
        const std::vector<float> input = Sine(c.hz, 10000.0, 48000.0, 128 * 300);
        std::vector<float> out(input.size() / 6 + 1);
        ULONG frames = 0;
        for (size_t b = 0; b < input.size(); b += 128) frames += decimator->Process(&input[b], &out[frames], 128);
        out.resize(frames);
        // What is left at 8 kHz is the tone itself or its alias.
        double alias = std::fmod(c.hz, 8000.0);
        if (alias > 4000.0) alias = 8000.0 - alias;
        const double level = Db(Amplitude(out, alias, 8000.0, 400, out.size()) / 10000.0);
        EXPECT_GE(level, c.lowDb);
        EXPECT_LE(level, c.highDb);
    }
}

// Zero in: only -1, 0 and +1 out, averaging 0; a level between steps averages to itself; out of
// range input clips to the 16-bit range.
TEST(Dither16, TriangularStepsAverageToTheInput) {
    srand(12345);
    auto dither = std::make_unique<CDither16>();
    std::vector<float> buffer(kDitherFrames);
    double sum = 0.0;
    int counts[3] = {};
    for (int block = 0; block < 200; ++block) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        dither->Process(buffer.data(), buffer.data());
        for (float v : buffer) {
            ASSERT_TRUE(v == -1.0f || v == 0.0f || v == 1.0f) << v;
            ++counts[int(v) + 1];
            sum += v;
        }
    }
    EXPECT_NEAR(sum / (200.0 * kDitherFrames), 0.0, 0.01);
    EXPECT_GT(counts[0], 1000);
    EXPECT_GT(counts[2], 1000);

    for (float level : {1000.3f, -2500.75f}) {
        SCOPED_TRACE(level);
        sum = 0.0;
        for (int block = 0; block < 50; ++block) {
            std::fill(buffer.begin(), buffer.end(), level);
            dither->Process(buffer.data(), buffer.data());
            for (float v : buffer) {
                EXPECT_EQ(v, std::floor(v));
                EXPECT_LE(std::fabs(v - level), 2.0f);
                sum += v;
            }
        }
        EXPECT_NEAR(sum / (50.0 * kDitherFrames), level, 0.01);
    }

    std::fill(buffer.begin(), buffer.end(), 40000.0f);
    std::fill(buffer.begin() + 256, buffer.end(), -1e9f);
    dither->Process(buffer.data(), buffer.data());
    EXPECT_EQ(buffer[10], 32767.0f);
    EXPECT_EQ(buffer[300], -32768.0f);
}

}  // namespace
