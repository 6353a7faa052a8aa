#include <gtest/gtest.h>

#include <cmath>

#include "gain_conversions.h"

namespace {

// The conversion as the formula gives it, in double precision.
int ExpectedGain(LONG value) {
    if (value <= -100 * 65536) return 0;
    if (value >= 23 * 65536) return 14464;
    auto table = [](LONG d) -> uint64_t {
        return d == -100 ? 0 : uint64_t(std::llround(262144.0 * std::pow(10.0, d / 20.0)));
    };
    const LONG n = LONG(std::floor(value / 65536.0));
    const uint64_t f = uint64_t(value - n * 65536) / 256;
    const uint64_t g = (table(n) * (256 - f) + table(n + 1) * f) >> 16;
    return int(g > 32767 ? 32767 : g);
}

struct GainCase {
    double decibels;
    int gain;
};

TEST(DecibelToGain, KnownValues) {
    const GainCase cases[] = {
        {-120.0, 0},  {-100.0, 0},   {-6.0, 513},   {0.0, 1024}, {6.0, 2043},
        {-20.0, 102}, {23.0, 14464}, {40.0, 14464}, {0.5, 1086}, {-0.5, 968},
    };
    for (const GainCase &c : cases) {
        const LONG value = LONG(std::lround(c.decibels * 65536.0));
        EXPECT_EQ(DecibelToGain(value), c.gain) << c.decibels << " dB";
        EXPECT_EQ(DecibelToGain(value), ExpectedGain(value)) << c.decibels << " dB";
    }
}

TEST(DecibelToGain, FollowsTheTableEverywhereInRange) {
    // Every 1/256 dB step from -101 to +24 dB, and odd values inside a step (truncated to it).
    for (LONG value = -101 * 65536; value <= 24 * 65536; value += 256) {
        ASSERT_EQ(DecibelToGain(value), ExpectedGain(value)) << value;
        ASSERT_EQ(DecibelToGain(value + 255), ExpectedGain(value + 255)) << value + 255;
    }
}

TEST(DecibelToGain, JustAboveMinus100dBInterpolatesFromSilence) {
    EXPECT_EQ(DecibelToGain(-100 * 65536 + 1), 0);
    // Half way between -100 dB (0) and -99 dB (3): (3 x 128) >> 16 = 0; the table starts low.
    EXPECT_EQ(DecibelToGain(-99 * 65536), 0);
    EXPECT_GT(DecibelToGain(-40 * 65536), 0);
}

struct SampleCase {
    float value;
    int sample;
};

TEST(FloatToSample16, RoundsHalfAwayFromZeroAndSaturates) {
    const SampleCase cases[] = {
        {0.0f, 0},         {0.5f, 1},          {-0.5f, -1},         {0.49999997f, 0},    {-0.49999997f, 0},
        {1.5f, 2},         {-1.5f, -2},        {2.5f, 3},           {32766.5f, 32767},   {32767.0f, 32767},
        {32767.4f, 32767}, {40000.0f, 32767},  {-32767.5f, -32768}, {-32768.0f, -32768}, {-40000.0f, -32768},
        {1000.49f, 1000},  {-1000.51f, -1001},
    };
    for (const SampleCase &c : cases) EXPECT_EQ(FloatToSample16(c.value), c.sample) << c.value;
}

}  // namespace
