// The output stream's fixed-ratio converters and its dither: the upsampler's taps, the impulse
// answers, the tones the upsampler passes, the frames the decimator yields per block, and the
// statistics and noise shape of the dithered 16-bit steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <memory>
#include <vector>

#include "dither16.h"
#include "kernel_rand.h"
#include "output_rate_converters.h"
#include "signal_measure.h"

namespace {

using testnodes::Sine;

// Runs the upsampler over a whole signal of 128-frame blocks.
std::vector<float> Upsample(const std::vector<float> &input) {
    auto up = std::make_unique<CUpsampler4x>();
    std::vector<float> out(4 * input.size());
    for (size_t b = 0; b + 128 <= input.size(); b += 128) up->Process(&input[b], &out[4 * b]);
    return out;
}

TEST(Upsampler4x, PhaseFiltersAreUnitGainMirroredAndMatchTheirKnownTaps) {
    double sum[3] = {};
    for (ULONG k = 0; k < kUpsamplerTaps; ++k) {
        for (int p = 0; p < 3; ++p) sum[p] += kUpsampler4xTaps[k][p];
        EXPECT_EQ(kUpsampler4xTaps[k][3], 0.0f);
        EXPECT_FLOAT_EQ(kUpsampler4xTaps[k][0], kUpsampler4xTaps[31 - k][2]) << "h3 is h1 reversed, tap " << k;
        EXPECT_FLOAT_EQ(kUpsampler4xTaps[k][1], kUpsampler4xTaps[31 - k][1]) << "h2 is symmetric, tap " << k;
    }
    for (double s : sum) EXPECT_NEAR(s, 1.0, 1e-5);
    // The first three and the central four taps of h1 and h2 as the filter is known by.
    struct Known {
        ULONG tap;
        float h1, h2;
    } known[] = {
        {0, -1.7240362e-05f, -1.42701e-05f},     {1, 7.9399084e-05f, 8.1135957e-05f},
        {2, -0.00023664838f, -0.00026106506f},   {14, -0.1747556f, -0.20325217f},
        {15, 0.89924103f, 0.63358325f},          {16, 0.29689336f, 0.63358325f},
        {17, -0.12128083f, -0.20325217f},
    };
    for (const Known &k : known) {
        EXPECT_NEAR(kUpsampler4xTaps[k.tap][2], k.h1, 2e-7 * std::fabs(k.h1) + 1e-12) << "h1 tap " << k.tap;
        EXPECT_NEAR(kUpsampler4xTaps[k.tap][1], k.h2, 2e-7 * std::fabs(k.h2) + 1e-12) << "h2 tap " << k.tap;
    }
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

// 128 frames a call give 21, 21, 22, ...; an impulse answers with every sixth tap of the table the
// decimator was given, the first after the sixth input frame.
TEST(Decimator6x, FramesPerBlockAndImpulseAnswer) {
    float taps[kDecimatorTaps];
    for (ULONG k = 0; k < kDecimatorTaps; ++k) taps[k] = float(k + 1);
    auto decimator = std::make_unique<CDecimator6x>(taps);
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
    for (ULONG m = 0; m < 12; ++m) EXPECT_EQ(all[m], taps[6 * m + 5]) << m;
    for (size_t m = 12; m < all.size(); ++m) EXPECT_EQ(all[m], 0.0f) << m;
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

// The error fed back from one sample to the next shapes the requantisation noise by (1 - z^-1):
// with a quiet tone in, the noise (output minus input) carries about 70 times (18.5 dB) more energy
// per bin between 21 and 24 kHz than between 0.2 and 3 kHz, where plain dither would spread it
// evenly.
TEST(Dither16, ErrorFeedbackPushesTheNoiseToHighFrequencies) {
    srand(2024);
    auto dither = std::make_unique<CDither16>();
    constexpr ULONG kSegment = 512;
    const int segments = 64;
    const std::vector<float> tone = Sine(1000.0, 37.3, 48000.0, kSegment * segments);
    std::vector<double> power(kSegment / 2 + 1, 0.0);
    std::vector<float> block(kDitherFrames);
    for (int s = 0; s < segments; ++s) {
        const float *in = &tone[size_t(s) * kSegment];
        dither->Process(in, block.data());
        // Hann window on the noise of one segment, then its periodogram.
        std::vector<double> noise(kSegment);
        for (ULONG n = 0; n < kSegment; ++n)
            noise[n] = (double(block[n]) - in[n]) * 0.5 * (1 - std::cos(2 * testnodes::kPi * n / kSegment));
        for (ULONG k = 1; k <= kSegment / 2; ++k) {
            double re = 0, im = 0;
            for (ULONG n = 0; n < kSegment; ++n) {
                re += noise[n] * std::cos(2 * testnodes::kPi * k * n / kSegment);
                im -= noise[n] * std::sin(2 * testnodes::kPi * k * n / kSegment);
            }
            power[k] += re * re + im * im;
        }
    }
    // Bins 2..32 (190 Hz to 3 kHz) and 224..255 (21 to 24 kHz), away from DC and the edge.
    double low = 0, high = 0;
    for (ULONG k = 2; k <= 32; ++k) low += power[k] / 31;
    for (ULONG k = 224; k <= 255; ++k) high += power[k] / 32;
    const double ratio = high / low;
    std::printf("noise per bin, 21-24 kHz against 0.2-3 kHz: %.1f dB\n", 10 * std::log10(ratio));
    EXPECT_GT(ratio, 35.0);
    EXPECT_LT(ratio, 140.0);
}

}  // namespace
