// The channel stages the output stream runs itself: vocal cancel, the fold-downs as matrices,
// the rear-to-back copy and the 2x interpolator.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "output_stages.h"

namespace {

constexpr ULONG kFrames = 64;

// Eight planes with history, as the output stream holds them.
struct Planes {
    Planes() : storage(8 * (kOutputPlaneHistory + kFrames), 0.0f) {
        for (int c = 0; c < 8; ++c) p[c] = storage.data() + c * (kOutputPlaneHistory + kFrames) + kOutputPlaneHistory;
    }
    std::vector<float> storage;
    PFLOAT p[8];
};

// out[row] = sum over input planes of M[row][col] x in[col]: the stage's matrix, found by feeding
// one input plane at a time.
using Matrix = double[8][8];

template <class Stage>
void MeasureMatrix(Stage stage, Matrix &m) {
    for (int col = 0; col < 8; ++col) {
        Planes planes;
        for (ULONG n = 0; n < kFrames; ++n) planes.p[col][n] = 1000.0f;
        stage(planes.p);
        for (int row = 0; row < 8; ++row) m[row][col] = planes.p[row][kFrames - 1] / 1000.0;
    }
}

struct FoldCase {
    const char *name;
    int kind;  // 0 FoldDown, 1 FoldDownWeighted, 2 MatrixFoldDown, 3 FoldSidesForVirtualizer
    ULONG config;
    ULONG inputs;
    bool virtualizer;
    // Non-identity rows: {row, eight coefficients}; every other row is the identity row.
    std::vector<std::pair<int, std::vector<double>>> rows;
};

constexpr double m3 = 0.70795, nr = 0.87096, fr = 0.48978;

const FoldCase kFolds[] = {
    {"stereo 8 in", 0, 4, 8, false, {{0, {1, 0, 1, 0, m3, m3, 1, 0}}, {1, {0, 1, 0, 1, m3, m3, 0, 1}}}},
    {"headphones 6 in", 0, 1, 6, false, {{0, {1, 0, 1, 0, m3, m3, 0, 0}}, {1, {0, 1, 0, 1, m3, m3, 0, 0}}}},
    {"stereo with virtualiser", 0, 4, 8, true, {{2, {0, 0, 1, 0, 0, 0, 1, 0}}, {3, {0, 0, 0, 1, 0, 0, 0, 1}}}},
    {"quad",
     0,
     3,
     8,
     false,
     {{0, {1, 0, 0, 0, m3, m3, 0, 0}},
      {1, {0, 1, 0, 0, m3, m3, 0, 0}},
      {2, {0, 0, 1, 0, 0, 0, 1, 0}},
      {3, {0, 0, 0, 1, 0, 0, 0, 1}}}},
    {"LCRS 6 in", 0, 5, 6, false, {{0, {1, 0, 0, 0, m3, m3, 0, 0}}, {1, {0, 1, 0, 0, m3, m3, 0, 0}}}},
    {"quad with sub",
     0,
     19,
     8,
     false,
     {{0, {1, 0, 0, 0, m3, 0, 0, 0}},
      {1, {0, 1, 0, 0, m3, 0, 0, 0}},
      {2, {0, 0, 1, 0, 0, 0, 1, 0}},
      {3, {0, 0, 0, 1, 0, 0, 0, 1}},
      {4, {0, 0, 0, 0, 0, 0, 0, 0}}}},
    // Configuration 20: the centre at -3 dB into both fronts; rears and centre end silent.
    {"two with sub 8 in",
     0,
     20,
     8,
     false,
     {{0, {1, 0, 1, 0, m3, 0, 1, 0}},
      {1, {0, 1, 0, 1, m3, 0, 0, 1}},
      {2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {3, {0, 0, 0, 0, 0, 0, 0, 0}},
      {4, {0, 0, 0, 0, 0, 0, 0, 0}}}},
    {"5.1 8 in", 0, 6, 8, false, {{2, {0, 0, 1, 0, 0, 0, 1, 0}}, {3, {0, 0, 0, 1, 0, 0, 0, 1}}}},
    {"5.1 6 in", 0, 6, 6, false, {}},
    {"7.1", 0, 7, 8, false, {}},
    {"weighted stereo 8 in",
     1,
     4,
     8,
     false,
     {{0, {1, 0, nr, fr, m3, m3, nr, fr}}, {1, {0, 1, fr, nr, m3, m3, fr, nr}}}},
    {"weighted stereo 6 in", 1, 1, 6, false, {{0, {1, 0, nr, fr, m3, m3, 0, 0}}, {1, {0, 1, fr, nr, m3, m3, 0, 0}}}},
    {"weighted two with sub",
     1,
     20,
     8,
     false,
     {{0, {1, 0, m3, 0, m3, 0, m3, 0}},
      {1, {0, 1, 0, m3, m3, 0, 0, m3}},
      {2, {0, 0, 0, 0, 0, 0, 0, 0}},
      {3, {0, 0, 0, 0, 0, 0, 0, 0}},
      {4, {0, 0, 0, 0, 0, 0, 0, 0}}}},
    {"weighted 5.1", 1, 6, 8, false, {{2, {0, 0, 1, 0, 0, 0, nr, fr}}, {3, {0, 0, 0, 1, 0, 0, fr, nr}}}},
    {"weighted quad",
     1,
     3,
     8,
     false,
     {{0, {1, 0, 0, 0, m3, m3, 0, 0}},
      {1, {0, 1, 0, 0, m3, m3, 0, 0}},
      {2, {0, 0, 1, 0, 0, 0, 1, 0}},
      {3, {0, 0, 0, 1, 0, 0, 0, 1}}}},
    {"matrix stereo",
     2,
     4,
     8,
     false,
     {{0, {0.376, 0, -0.1388583, -0.07811776, 0.265832, 0, -0.15922329, -0.13608114}},
      {1, {0, 0.376, 0.07811776, 0.1388583, 0.265832, 0, 0.13608114, 0.15922329}}}},
    {"matrix quad",
     2,
     5,
     8,
     false,
     {{0, {0.586, 0, 0, 0, 0.414302, 0, 0, 0}},
      {1, {0, 0.586, 0, 0, 0.414302, 0, 0, 0}},
      {2, {0, 0, 0.248464, 0, 0, 0, 0.21641214, 0.12174736}},
      {3, {0, 0, 0, 0.248464, 0, 0, 0.12174736, 0.21641214}},
      {5, {0, 0, 0, 0, 0, 0.586, 0, 0}}}},
    {"matrix 5.1",
     2,
     6,
     8,
     false,
     {{2, {0, 0, 0.424, 0, 0, 0, 0.369304, 0.20776}}, {3, {0, 0, 0, 0.424, 0, 0, 0.20776, 0.369304}}}},
    {"matrix 7.1", 2, 7, 8, false, {}},
    {"sides for virtualiser",
     3,
     1,
     8,
     true,
     {{2, {0, 0, 1, 0, 0, 0, 0.871, 0.49}}, {3, {0, 0, 0, 1, 0, 0, 0.49, 0.871}}}},
    {"sides for virtualiser 6 in", 3, 4, 6, true, {}},
    {"stereo mix 8 in",
     3,
     1,
     8,
     false,
     {{0, {0.5, 0, 0.5, 0, 0.5 * 0.707107, 0.5, 0.5 * 0.871, 0.5 * 0.49}},
      {1, {0, 0.5, 0, 0.5, 0.5 * 0.707107, 0.5, 0.5 * 0.49, 0.5 * 0.871}}}},
    {"stereo mix 6 in",
     3,
     20,
     6,
     false,
     {{0, {0.5, 0, 0.5, 0, 0.5 * 0.707107, 0.5, 0, 0}}, {1, {0, 0.5, 0, 0.5, 0.5 * 0.707107, 0.5, 0, 0}}}},
    {"sides for virtualiser, 5.1", 3, 6, 8, false, {}},
};

TEST(OutputStages, FoldDownsAreTheirCoefficientMatrices) {
    for (const FoldCase &c : kFolds) {
        SCOPED_TRACE(c.name);
        Matrix m;
        MeasureMatrix(
            [&](PFLOAT *p) {
                switch (c.kind) {
                    case 0:
                        FoldDown(p, kFrames, c.config, c.inputs, c.virtualizer);
                        break;
                    case 1:
                        FoldDownWeighted(p, kFrames, c.config, c.inputs, c.virtualizer);
                        break;
                    case 2:
                        MatrixFoldDown(p, kFrames, c.config, c.virtualizer);
                        break;
                    default:
                        FoldSidesForVirtualizer(p, kFrames, c.config, c.inputs, c.virtualizer);
                        break;
                }
            },
            m);
        for (int row = 0; row < 8; ++row) {
            std::vector<double> expected(8, 0.0);
            expected[row] = 1.0;
            for (const auto &r : c.rows)
                if (r.first == row) expected = r.second;
            for (int col = 0; col < 8; ++col)
                EXPECT_NEAR(m[row][col], expected[col], 1e-6) << "row " << row << " col " << col;
        }
    }
}

// k = level / 100 per pair: a' = a (1 - 2k) + b k, b' = b - a k; centre x (1 - k); the first
// sample of each processed plane gets 1e-12.
TEST(OutputStages, VocalCancelFollowsItsFormulaPerLayout) {
    for (ULONG outputs : {2u, 4u, 6u, 8u}) {
        for (LONG level : {0, 37, 100}) {
            SCOPED_TRACE(testing::Message() << outputs << " outputs, level " << level);
            Planes planes;
            for (int c = 0; c < 8; ++c)
                for (ULONG n = 0; n < kFrames; ++n) planes.p[c][n] = float(100 * (c + 1) + n);
            Planes before = planes;
            for (int c = 0; c < 8; ++c) before.p[c] = before.storage.data() + (planes.p[c] - planes.storage.data());
            VocalCancel(planes.p, kFrames, outputs, level);
            const double k = level / 100.0;
            auto pairProcessed = [&](int pair) {
                return pair == 0 || (pair == 1 && outputs >= 4) || (pair == 3 && outputs == 8);
            };
            for (int pair : {0, 1, 3}) {
                for (ULONG n = 0; n < kFrames; ++n) {
                    const double a = before.p[2 * pair][n], b = before.p[2 * pair + 1][n];
                    const double guard = n == 0 && pairProcessed(pair) ? 1e-12 : 0.0;
                    const double ea = pairProcessed(pair) && level ? a * (1 - 2 * k) + b * k : a;
                    const double eb = pairProcessed(pair) && level ? b - a * k : b;
                    EXPECT_NEAR(planes.p[2 * pair][n], ea + guard, 1e-3);
                    EXPECT_NEAR(planes.p[2 * pair + 1][n], eb + guard, 1e-3);
                }
            }
            for (ULONG n = 0; n < kFrames; ++n) {
                EXPECT_NEAR(planes.p[4][n], before.p[4][n] * (1 - k), 1e-3);
                EXPECT_EQ(planes.p[5][n], before.p[5][n]) << "LFE is only guarded";
            }
        }
    }
    // Level 0 touches nothing but the first samples, by the guard alone.
    Planes zero;
    VocalCancel(zero.p, kFrames, 8, 0);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(zero.p[c][0], 1e-12f) << c;
        EXPECT_EQ(zero.p[c][1], 0.0f) << c;
    }
    // Level 100 on a signal equal in both fronts and in the centre: silence there.
    Planes voice;
    for (ULONG n = 0; n < kFrames; ++n) voice.p[0][n] = voice.p[1][n] = voice.p[4][n] = 5000.0f * std::sin(0.1f * n);
    VocalCancel(voice.p, kFrames, 2, 100);
    for (ULONG n = 1; n < kFrames; ++n) {
        EXPECT_EQ(voice.p[0][n], 0.0f);
        EXPECT_EQ(voice.p[1][n], 0.0f);
        EXPECT_EQ(voice.p[4][n], 0.0f);
    }
}

TEST(OutputStages, RearToBackCopyPutsEachRearAtMinus3dBOnBothSpeakers) {
    Planes planes;
    for (ULONG n = 0; n < kFrames; ++n) {
        planes.p[2][n] = 1000.0f;
        planes.p[3][n] = -2000.0f;
        planes.p[6][n] = 55.0f;
    }
    RearToBackCopy(planes.p, kFrames);
    EXPECT_FLOAT_EQ(planes.p[2][9], 707.0f);
    EXPECT_FLOAT_EQ(planes.p[6][9], 707.0f);
    EXPECT_FLOAT_EQ(planes.p[3][9], -1414.0f);
    EXPECT_FLOAT_EQ(planes.p[7][9], -1414.0f);
}

const double kTaps[18] = {-6.45986029e-06, 4.39219912e-05, -0.000144555204, 0.000363999192, -0.000784948352,
                          0.00152267446,   -0.00273014139, 0.00460334076,   -0.00738883438, 0.0113980426,
                          -0.0170379393,   0.0248792991,   -0.0358130336,   0.0514326319,   -0.0750921518,
                          0.115522794,     -0.204926863,   0.634159148};

// An impulse comes out as the 36-tap filter on the even phase and as the impulse itself, 17
// frames late, on the odd phase; across two blocks, through the history.
TEST(OutputStages, Upsample2xImpulseResponseIsTheTapTable) {
    Planes planes;
    std::vector<float> out;
    std::vector<float> block(2 * kFrames);
    for (int b = 0; b < 2; ++b) {
        for (ULONG n = 0; n < kFrames; ++n) planes.p[0][n] = (b == 0 && n == 50) ? 1.0f : 0.0f;
        Upsample2x(planes.p[0], block.data(), kFrames);
        out.insert(out.end(), block.begin(), block.end());
    }
    // Input frame m = 50 + j reads the impulse at tap position j (0..35).
    for (size_t i = 0; i < out.size(); ++i) {
        const long m = long(i / 2);
        double expected = 0.0;
        if (i % 2 == 0) {
            const long j = m - 50;
            if (j >= 0 && j < 36) expected = kTaps[j < 18 ? j : 35 - j];
        } else if (m == 50 + 17) {
            expected = 1.0;
        }
        EXPECT_NEAR(out[i], expected, 1e-9) << "output " << i;
    }
    double sum = 0;
    for (double t : kTaps) sum += 2 * t;
    EXPECT_NEAR(sum, 1.0, 1e-5) << "the taps as given sum to 1 within 2e-6";
}

TEST(OutputStages, Upsample2xHoldsAConstantOnBothPhases) {
    Planes planes;
    std::vector<float> out(2 * kFrames);
    for (int b = 0; b < 2; ++b) {
        for (ULONG n = 0; n < kFrames; ++n) planes.p[1][n] = 1234.0f;
        Upsample2x(planes.p[1], out.data(), kFrames);
    }
    for (float v : out) EXPECT_NEAR(v, 1234.0f, 0.01f);
}

}  // namespace
