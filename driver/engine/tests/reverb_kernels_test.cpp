// The reverb kernels: ring runs that wrap once, and the send filters, whose one-pole has the
// asked-for power gain at its reference frequency.
#include "reverb_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(ReverbKernels, RingRunsWrapOnceAtTheEnd) {
    std::vector<float> ring(16);
    std::iota(ring.begin(), ring.end(), 100.0f);
    struct Case {
        const char *name;
        ULONG start, count;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"ends exactly at the end", 12, 4, {112, 113, 114, 115}},
        {"one float further wraps", 12, 6, {112, 113, 114, 115, 100, 101}},
        {"from the start", 0, 4, {100, 101, 102, 103}},
    };
    for (const Case &c : cases) {
        std::vector<float> out(c.count, -1.0f);
        RingRead(out.data(), ring.data(), c.start, 16, c.count);
        EXPECT_EQ(out, c.expected) << c.name;
        RingReadScaled(out.data(), ring.data(), c.start, 16, c.count, 0.5f);
        for (ULONG k = 0; k < c.count; ++k) EXPECT_EQ(out[k], 0.5f * c.expected[k]) << c.name;
        RingReadScaledAdd(out.data(), ring.data(), c.start, 16, c.count, 0.5f);
        for (ULONG k = 0; k < c.count; ++k) EXPECT_EQ(out[k], c.expected[k]) << c.name;
    }

    std::vector<float> dst(16, 1.0f);
    const float src[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(RingWriteScaled(dst.data(), 12, 16, src, 6, 2.0f), 12u);
    EXPECT_EQ(dst[12], 2.0f);
    EXPECT_EQ(dst[15], 8.0f);
    EXPECT_EQ(dst[0], 10.0f);
    EXPECT_EQ(dst[1], 12.0f);
    EXPECT_EQ(dst[2], 1.0f) << "nothing beyond the run";
    RingWriteScaledAdd(dst.data(), 12, 16, src, 6, 1.0f);
    EXPECT_EQ(dst[0], 15.0f);
    EXPECT_EQ(dst[11], 1.0f);

    float a[4] = {1, 2, 3, 4};
    const float b[4] = {10, 20, 30, 40};
    ScaleStereo(a, b, 4, 0.25f);
    EXPECT_EQ(a[3], 10.0f);
    AddStereo(a, b, 4);
    EXPECT_EQ(a[0], 12.5f);
}

TEST(ReverbKernels, StatelessKindsCopySilenceOrScale) {
    float states[2] = {};
    const std::vector<float> input = {1.0f / 3.0f, -7.125f, 1e-30f, 32767.0f, -0.1f};
    struct Case {
        const char *name;
        LONG level, hfLevel;
        ULONG kind;
        double gain;
    };
    const Case cases[] = {
        {"level 0, HF 0: copy", 0, 0, SEND_FILTER_COPY, 1.0},
        {"level -600, HF 0: gain", -600, 0, SEND_FILTER_GAIN, std::pow(10.0, -0.3)},
        {"level -10000: silence", -10000, -500, SEND_FILTER_SILENCE, 0.0},
    };
    for (const Case &c : cases) {
        SendFilter f = {0, 0, states, 0};
        DesignSendFilter(&f, c.level, c.hfLevel, 5000.0f, 44100);
        EXPECT_EQ(f.Kind, c.kind) << c.name;
        std::vector<float> out(input.size(), 99.0f);
        ApplySendFilter(out.data(), input.data(), ULONG(input.size()), &f, 0);
        for (size_t k = 0; k < input.size(); ++k) EXPECT_FLOAT_EQ(out[k], float(c.gain * input[k])) << c.name;
    }

    // Gain kind with b exactly 1 is bit-identical; with b exactly 0 it writes zeros.
    SendFilter unity = {0.0f, 1.0f, states, SEND_FILTER_GAIN};
    std::vector<float> out(input.size());
    ApplySendFilter(out.data(), input.data(), ULONG(input.size()), &unity, 0);
    EXPECT_EQ(std::memcmp(out.data(), input.data(), input.size() * sizeof(float)), 0);
    SendFilter zero = {0.0f, 0.0f, states, SEND_FILTER_GAIN};
    std::vector<float> inf(3, INFINITY);
    ApplySendFilterInPlace(inf.data(), 3, &zero, 0);
    EXPECT_EQ(inf, std::vector<float>(3, 0.0f));
}

// The steady-state power gain of the filter for a sine at Frequency, measured by running it.
double MeasuredPowerGain(SendFilter *f, double frequency, ULONG rate) {
    const ULONG n = rate;  // one second: the last half is steady
    std::vector<float> x(n), y(n);
    for (ULONG i = 0; i < n; ++i) x[i] = float(std::sin(2.0 * kPi * frequency * i / rate));
    ApplySendFilter(y.data(), x.data(), n, f, 0);
    double in = 0, out = 0;
    for (ULONG i = n / 2; i < n; ++i) {
        in += double(x[i]) * x[i];
        out += double(y[i]) * y[i];
    }
    return out / in;
}

TEST(ReverbKernels, OnePolePowerGainAtTheReferenceIsTheHfLevel) {
    struct Case {
        LONG hfLevel;
        float reference;
        ULONG rate;
        double expected;  // power gain at the reference
    };
    const Case cases[] = {
        {-100, 5000.0f, 44100, std::pow(10.0, -0.05)}, {-1000, 5000.0f, 44100, std::pow(10.0, -0.5)},
        {-3000, 2500.0f, 22050, std::pow(10.0, -1.5)}, {-600, 8000.0f, 44100, std::pow(10.0, -0.3)},
        {-2000, 1000.0f, 11025, std::pow(10.0, -1.0)}, {-10000, 5000.0f, 44100, std::pow(10.0, -4.995)},
    };
    for (const Case &c : cases) {
        float states[1] = {};
        SendFilter f = {0, 0, states, 0};
        SetSendFilterFromHfLevel(&f, c.hfLevel, c.reference, c.rate);
        ASSERT_EQ(f.Kind, ULONG(SEND_FILTER_LOWPASS)) << c.hfLevel;
        const double w = 2.0 * kPi * c.reference / c.rate;
        const double analytic = double(f.B) * f.B / (1.0 - 2.0 * f.A * std::cos(w) + double(f.A) * f.A);
        EXPECT_NEAR(analytic / c.expected, 1.0, 1e-4) << c.hfLevel << " at " << c.reference;
        EXPECT_NEAR(f.B, 1.0f - f.A, 1e-6) << "unity at DC";
        if (c.hfLevel > -5000) {
            EXPECT_NEAR(MeasuredPowerGain(&f, c.reference, c.rate) / c.expected, 1.0, 2e-3) << c.hfLevel;
        }
    }
}

TEST(ReverbKernels, HfLevelsBeyondTheRangeStillPassTheSignal) {
    // A level the source rules can reach when obstruction and occlusion add up: the filter keeps
    // the strongest attenuation instead of freezing on its last output.
    float states[1] = {};
    SendFilter f = {0, 0, states, 0};
    SetSendFilterFromHfLevel(&f, -25000, 5000.0f, 44100);
    ASSERT_EQ(f.Kind, ULONG(SEND_FILTER_LOWPASS));
    EXPECT_LT(f.A, 1.0f);
    EXPECT_GT(f.B, 0.0f);
    std::vector<float> dc(44100, 1000.0f), out(44100);
    ApplySendFilter(out.data(), dc.data(), 44100, &f, 0);
    EXPECT_NEAR(out.back(), 1000.0f, 1.0f) << "low frequencies still pass";
    std::fill(dc.begin(), dc.end(), 0.0f);
    ApplySendFilter(out.data(), dc.data(), 44100, &f, 0);
    EXPECT_NEAR(out.back(), 0.0f, 1.0f) << "and silence follows silence";
}

TEST(ReverbKernels, StereoKernelsKeepOneStatePerChannel) {
    float states[2] = {};
    SendFilter copy = {0.0f, 1.0f, states, SEND_FILTER_COPY};
    const float pair[2] = {1.0f, 3.0f};
    float mono = 0;
    ApplySendFilterStereoToMono(&mono, pair, 1, &copy);
    EXPECT_EQ(mono, 2.0f);

    SendFilter lp = {0, 0, states, 0};
    SetSendFilterFromHfLevel(&lp, -1200, 5000.0f, 44100);
    // Left a step, right silence: the right output stays silent, the left rises like a mono run.
    std::vector<float> stereo(2 * 64), outStereo(2 * 64);
    std::vector<float> left(64, 1.0f), outLeft(64);
    for (int i = 0; i < 64; ++i) stereo[2 * i] = 1.0f;
    ApplySendFilterStereo(outStereo.data(), stereo.data(), 64, &lp);
    float monoState[1] = {};
    SendFilter lpMono = lp;
    lpMono.States = monoState;
    ApplySendFilter(outLeft.data(), left.data(), 64, &lpMono, 0);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(outStereo[2 * i], outLeft[i]) << i;
        EXPECT_EQ(outStereo[2 * i + 1], 0.0f) << i;
    }
    EXPECT_EQ(states[0], outLeft.back()) << "the state carries into the next block";
}

}  // namespace
