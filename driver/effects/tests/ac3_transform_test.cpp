#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "ac3_crc.h"
#include "ac3_test_support.h"
#include "ac3_transform.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The forward transform as A/52's encoder description writes it, times two:
// X[k] = 2 (-2/N) sum x[n] cos(2 pi/(4N) (2n+1)(2k+1) + pi/4 (2k+1)(1+alpha)).
double Direct(const double *x, int n, int k, double alpha) {
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += x[i] * std::cos(2 * kPi / (4.0 * n) * (2 * i + 1) * (2 * k + 1) + kPi / 4 * (2 * k + 1) * (1 + alpha));
    }
    return 2 * (-2.0 / n) * sum;
}

}  // namespace

TEST(Ac3Transform, LongAndShortTransformsMatchTheDefinition) {
    ac3::TransformTables tables;
    ac3::InitTransformTables(&tables);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1, 1);
    for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> x(512);
        for (double &v : x) v = dist(rng);
        double out[256];
        ac3::LongTransform(&tables, x.data(), out);
        for (int k = 0; k < 256; ++k) {
            ASSERT_NEAR(out[k], Direct(x.data(), 512, k, 0), 1e-12) << "long k " << k;
        }
        ac3::ShortTransforms(&tables, x.data(), out);
        for (int k = 0; k < 128; ++k) {
            ASSERT_NEAR(out[2 * k], Direct(x.data(), 256, k, -1), 1e-12) << "first short k " << k;
            ASSERT_NEAR(out[2 * k + 1], Direct(x.data() + 256, 256, k, 1), 1e-12) << "second short k " << k;
        }
    }
}

TEST(Ac3Transform, BiquadCascadeKeepsStateAcrossCalls) {
    const ac3::BiquadCoefficients c[2] = {{0.3, -0.2, 0.1, -0.5, 0.25}, {1.0, 0.5, 0.0, 0.1, 0.0}};
    std::vector<double> x(64);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3 * i) + (i == 5 ? 1.0 : 0.0);
    // Reference: the difference equation of each section in turn over the whole signal.
    std::vector<double> expect = x;
    for (const auto &s : c) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double &v : expect) {
            const double y = s.B0 * v + s.B1 * x1 + s.B2 * x2 - s.A1 * y1 - s.A2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    ac3::BiquadState state[2] = {};
    std::vector<double> got = x;
    ac3::BiquadCascade(c, state, 2, got.data(), 20);
    ac3::BiquadCascade(c, state, 2, got.data() + 20, 44);
    for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_NEAR(got[i], expect[i], 1e-12) << i;
    }
}

TEST(Ac3Crc, TablesFollowTheGeneratorInBothDirections) {
    std::mt19937 rng(3);
    std::vector<USHORT> words(800);
    for (USHORT &w : words) w = static_cast<USHORT>(rng());
    const std::vector<uint16_t> copy(words.begin(), words.end());
    EXPECT_EQ(ac3::CrcForward(0, words.data(), 800), ac3test::CrcBitwise(copy.data(), 800));
    for (USHORT target : {USHORT(0), USHORT(0x1234), USHORT(0xFFFF)}) {
        const USHORT start = ac3::CrcBackward(target, words.data(), 800);
        EXPECT_EQ(ac3::CrcForward(start, words.data(), 800), target);
    }
    // Appending the CRC of a message makes the CRC of the whole zero.
    words.push_back(ac3::CrcForward(0, words.data(), 800));
    EXPECT_EQ(ac3::CrcForward(0, words.data(), 801), 0);
}
