#include <gtest/gtest.h>

#include <cmath>

#include "dsp_tables.h"

namespace {

double Sum(const float *t, size_t n, size_t first = 0, size_t step = 1) {
    double s = 0;
    for (size_t i = first; i < n; i += step) s += t[i];
    return s;
}

TEST(ConverterTables, HalvingTableIsSymmetricWithItsGainsAndKnownEntries) {
    for (size_t k = 0; k < kSrcX2Taps; ++k) EXPECT_EQ(kSrcX2Table[k], kSrcX2Table[kSrcX2Taps - 1 - k]) << k;
    EXPECT_NEAR(Sum(kSrcX2Table, kSrcX2Taps), 1.001, 1e-5);
    EXPECT_NEAR(Sum(kSrcX2Table, kSrcX2Taps, 0, 2), 0.5005, 5e-6);
    EXPECT_NEAR(Sum(kSrcX2Table, kSrcX2Taps, 1, 2), 0.5005, 5e-6);
    EXPECT_FLOAT_EQ(kSrcX2Table[0], 0.00071373692f);
    EXPECT_FLOAT_EQ(kSrcX2Table[1], 0.00032002575f);
    EXPECT_FLOAT_EQ(kSrcX2Table[2], -0.0011169648f);
    EXPECT_FLOAT_EQ(kSrcX2Table[32], 0.45693579f);
}

TEST(ConverterTables, QuarteringTableIsSymmetricWithItsGainsAndKnownEntries) {
    for (size_t k = 0; k < kSrcX4Taps; ++k) EXPECT_EQ(kSrcX4Table[k], kSrcX4Table[kSrcX4Taps - 1 - k]) << k;
    EXPECT_NEAR(Sum(kSrcX4Table, kSrcX4Taps), 1.001, 1e-5);
    EXPECT_FLOAT_EQ(kSrcX4Table[0], 0.00016910749f);
    EXPECT_FLOAT_EQ(kSrcX4Table[1], 0.00069735298f);
    // Each of the four phases of the quadrupler carries a quarter of the gain, to within 0.2 %.
    for (size_t j = 0; j < 4; ++j) EXPECT_NEAR(Sum(kSrcX4Table, kSrcX4Taps, j, 4), 1.001 / 4, 5e-4) << j;
    EXPECT_FLOAT_EQ(kSrcX4Table[65], 0.24820642f);
}

TEST(ConverterTables, SixFoldTableMatchesItsQuotedEntries) {
    for (size_t k = 0; k < 71; ++k) EXPECT_EQ(kSrcX6Table[k], kSrcX6Table[70 - k]) << k;
    EXPECT_EQ(kSrcX6Table[71], 0.0f);
    EXPECT_FLOAT_EQ(kSrcX6Table[35], 1.0f / 6);
    EXPECT_FLOAT_EQ(kSrcX6Table[0], -0.00016693486f);
    EXPECT_NEAR(Sum(kSrcX6Table, kSrcX6Taps), 0.9995, 5e-5);
}

TEST(ConverterTables, RateTablePhasesSumToOne) {
    for (size_t f = 0; f < kSrcUpPhases; ++f) EXPECT_NEAR(Sum(kSrcUpTo48kTable[f], kSrcUpTaps), 1.0, 1e-6) << f;
    for (size_t f = 0; f < kSrcDownPhases; ++f) EXPECT_NEAR(Sum(kSrcDownTo441kTable[f], kSrcDownTaps), 1.0, 1e-6) << f;
}

TEST(ConverterTables, UpPhaseZeroIsAUnitImpulseOnTapTen) {
    for (size_t i = 0; i < kSrcUpTaps; ++i) EXPECT_NEAR(kSrcUpTo48kTable[0][i], i == 10 ? 1.0 : 0.0, 1e-7) << i;
}

TEST(ConverterTables, DownPhaseZeroMatchesItsQuotedEntries) {
    const float *phase = kSrcDownTo441kTable[0];
    EXPECT_FLOAT_EQ(phase[11], 0.92728269f);
    for (size_t i = 0; i < kSrcDownTaps; ++i) EXPECT_LE(phase[i], phase[11]) << i;
    // Quoted to four digits; the design matches them to a few percent.
    EXPECT_NEAR(phase[0], 8.4e-06, 0.05 * 8.4e-06);
    EXPECT_NEAR(phase[1], -0.0001362, 0.05 * 0.0001362);
    EXPECT_NEAR(phase[2], 0.0006689, 0.05 * 0.0006689);
}

TEST(LevelTable, EntriesFollowTheDecibelSteps) {
    EXPECT_EQ(kLevelToGainTable[0], 16777215u);
    EXPECT_EQ(kLevelToGainTable[6], 8408526u);
    EXPECT_EQ(kLevelToGainTable[20], 1677722u);
    EXPECT_EQ(kLevelToGainTable[99], 188u);
    EXPECT_EQ(kLevelToGainTable[100], 0u);
    for (size_t i = 0; i < 100; ++i)
        EXPECT_EQ(kLevelToGainTable[i], uint32_t(std::llround(16777215.0 * std::pow(10.0, -double(i) / 20)))) << i;
}

}  // namespace
